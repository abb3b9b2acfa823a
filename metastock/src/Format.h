#pragma once
// The byte layout of a MetaStock data folder, one header per concern:
// numbers (Mbf.h), dates (DateCodec.h), text (Text1252.h), file input and
// output (FileIo.h), the index files (IndexFiles.h) and the data files
// (DataFile.h). Internal to metastock_core; the tests use it directly.
#include "DataFile.h"
#include "DateCodec.h"
#include "FileIo.h"
#include "IndexFiles.h"
#include "Mbf.h"
#include "Text1252.h"
