#pragma once
// The list of the files a scan passed over, each with the reason, opened from the results page.

#include "gui/Framework/FormParent.h"

#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QTreeWidget;

namespace qv {

class TImageButton;

class TfrmSkippedFiles : public TFormParent {
    Q_OBJECT
public:
    // Files: location and reason, in the order the scan reported them.
    explicit TfrmSkippedFiles(const QList<QPair<QString, QString>> &Files);

    QLabel *lblCaption = nullptr;
    QTreeWidget *lvFiles = nullptr; // location, reason
    TImageButton *btnClose = nullptr;
};

// Shows the list as a modal window until it is closed.
void ShowSkippedFiles(const QList<QPair<QString, QString>> &Files);

} // namespace qv
