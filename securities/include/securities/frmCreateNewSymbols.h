#pragma once
// "Create New Symbols": empty securities in a data folder, one for every
// symbol of the list, all from one From Date recorded in values.dat.
// "NSE Listed Equities" fetches the exchange's equity list (the setting
// NseEquityListUrl) and puts every listed equity of the series of
// NseNewListingSeries (EQ) on the list, named from it, but for the symbols
// the folder or the list holds already; Create Symbols then makes them,
// and the list's ISINs go into the folder's instrument map.
#include "identity/core/InstrumentMap.h"

#include <QDialog>
#include <QPointer>
#include <vector>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace metastock {
class SecurityWriter;
}

namespace quillon {

class HttpClient;
class HttpDownload;
struct HttpResult;

class frmCreateNewSymbols : public QDialog {
    Q_OBJECT
public:
    // yahooLookup is what "Yahoo Lookup" runs (the main window's lookup
    // command); without one the button is disabled.
    explicit frmCreateNewSymbols(QWidget* parent = nullptr, std::function<void()> yahooLookup = {});
    ~frmCreateNewSymbols() override;

    void cmdSelectFolder_Click();
    void cmdNewSymbol_Click();
    void cmdSymbolLookup_Click();
    void cmdYahoo_Click();
    // Takes the selected symbols off the list (also the Delete key there).
    void cmdRemove_Click();
    void cmdCreateSymbols_Click();
    // Fetches the equity list; the list fills when it answers.
    void cmdListed_Click();

    QLabel* Label1 = nullptr;
    QLineEdit* txtDataFolder = nullptr;
    QPushButton* cmdSelectFolder = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* dtFrom = nullptr;
    QListWidget* lstSymbols = nullptr;
    QPushButton* cmdNewSymbol = nullptr;
    QPushButton* cmdSymbolLookup = nullptr;
    QPushButton* cmdYahoo = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdListed = nullptr;
    QPushButton* cmdCreateSymbols = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();

    std::function<void()> m_yahooLookup;
    void listedAnswered(const HttpResult& answer);

    std::unique_ptr<metastock::SecurityWriter> m_writer;  // made on first use
    std::unique_ptr<HttpClient> m_client;
    QPointer<HttpDownload> m_download;
    std::vector<identity::Listing> m_listings;  // of the equity list fetched, for the map
};

} // namespace quillon
