#pragma once

// Dialog 138 "Image Properties": name, width, height, format, type and size of the picture as
// the document describes it. Only shows.

#include <QDialog>

class QLabel;

namespace lumora {

class CPicDoc;

class CImagePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    CImagePropertiesDialog(const CPicDoc &document, QWidget *parent = nullptr);

    // The value shown on a line: "name", "width", "height", "format", "type", "size".
    QString value(const QString &line) const;
};

} // namespace lumora
