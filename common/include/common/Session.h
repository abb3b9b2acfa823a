#pragma once
// The one value the whole application shares: the data folder last used in
// any screen. The main window loads it from the settings when it starts and
// saves it when it closes; a screen reads it to fill its folder box and
// writes it when the user picks or confirms a folder. Nothing else passes
// between screens through here: a dialog hands back what it picked through
// its own accessors.
#include <QString>

namespace quillon {

class Session {
public:
    // The folder as last set (an empty text before anything set it).
    static QString dataFolder();
    static void setDataFolder(const QString& folder);

    // The folder from the settings (SettingKey::LastFolder), and back.
    static void load();
    static void save();
};

} // namespace quillon
