#pragma once

// The table of image file formats the programs read and write, and what the open and save
// image dialogs build from it.

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace lumora {

struct FileInfo;

// One row of the format table.
struct FormatRow
{
    int number;      // engine file-format number
    int nameId;      // string-table number of the name
    int extensionId; // string-table number of the extension (upper case)
    unsigned depths; // savable depths: bit 0 = 1, 1 = 4, 2 = 8, 3 = 16, 4 = 24, 5 = 32 bits
    bool available;  // the engine reads this format (rows nobody can provide stay in the table
                     // but are offered in neither dialog)

    QString name() const;
    QString extension() const;
    bool canSave(int bitsPerPixel) const; // 0: any depth
};

// The 35 rows in table order.
const std::vector<FormatRow> &formatTable();
// The row of a number, or nullptr.
const FormatRow *findFormat(int number);

// Row name; 27 gives "CCITT Group3"; an unknown number "Unknown format".
QString FormatName(int number);
// Row extension (upper case), or empty.
QString FormatExtension(int number);
// Whether the engine saves the format at the depth (bits 0: at some depth): the row's flag for
// 1, 4, 8, 16, 24 or 32 bits, for formats the engine writes at all.
bool FormatCanSave(int number, int bitsPerPixel);
// The format number for file information (TIFF compressions, 10 -> 23, 11 -> 24).
int FormatFromFileInfo(const FileInfo &info);
// When the path's extension is empty (or only "."), or force is set, the extension becomes the
// format's (upper case, as the table has it).
QString FixExtension(const QString &path, int number, bool force);

// Whether the engine reads the format at all.
bool FormatAvailable(int number);

// Open dialog: "All Image Files|*.PCX;*.GIF;...|All Files|*.*||" (only formats the engine
// reads; shared extensions repeat).
QString openDialogFilter();
// The same as Qt name filters: "All Image Files (*.pcx *.PCX ...)" and "All Files (*)".
// Each extension appears once, in lower and upper case.
QStringList openDialogNameFilters();

// Save dialog: the savable rows sorted by name (case-insensitive): only formats the engine
// writes (read-only coders such as WMF, WPG and MacPaint, and rows nobody provides, are left out).
std::vector<const FormatRow *> saveDialogTypes();
// "Name|*.EXT|Name|*.EXT|...|" over saveDialogTypes().
QString saveDialogFilter();
// Qt name filters over saveDialogTypes(): "Name (*.ext *.EXT)".
QStringList saveDialogNameFilters();
// The format the save dialog starts with: the caller's if it is offered, else 6.
int saveDialogInitialFormat(int number);

// The colour-depth entries of a format: its savable depths in the order 1, 4, 8, 16, 24, 32.
QList<int> saveDepths(int number);
// The text of one depth entry (17650..17655; 17656 for 8 bits of formats 5, 23, 24).
QString depthText(int number, int bitsPerPixel);
// The depth the colour list selects for the caller's depth: the first savable one at or above
// it (any depth other than 1, 4, 8, 16, 24, 32 counts as 24), else the highest below it;
// 0 when the format saves none.
int chooseSaveDepth(int number, int bitsPerPixel);
// Compression factor controls are enabled for the formats 5, 23 and 24.
bool formatHasQualityFactor(int number);
// The save dialog's change of type: the text after the last "." of the file name becomes the
// extension, or "." + extension is appended when the name has no ".".
QString replaceExtension(const QString &path, int number);

} // namespace lumora
