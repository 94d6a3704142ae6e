#pragma once
// The results page: runs an ID scan with live progress, then lists every finding (one row per
// type, location and value) and lets the user open, ignore or shred a finding's file.

#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"
#include "gui/Framework/FormParent.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class QFontMetrics;

namespace qv {

class TImageButton;

class TfrmScanAndResult : public TFormParent {
    Q_OBJECT
public:
    explicit TfrmScanAndResult(QWidget *hostPanel);

    QWidget *pnlTop = nullptr;
    QLabel *lblCaption = nullptr;
    QLabel *lblStatus = nullptr; // the current path, shortened in its middle to fit
    QLabel *imgProgressFrame = nullptr;
    QLabel *imgProgress = nullptr;
    QWidget *pnlNothing = nullptr;
    QLabel *lblNotingCaption = nullptr, *lblNothingDescription = nullptr;
    QWidget *pnlSuccess = nullptr;
    QLabel *lblFoundCaption = nullptr, *lblFoundDescription = nullptr;
    // Findings: type, value, file name, location, check. A row's Qt::UserRole data is the index
    // of its finding in ItemsIntf.
    QTreeWidget *lvList = nullptr;
    QLabel *btnCancel = nullptr; // a link
    // Under the list once a scan passed over files: their number, a link that lists them
    // (ShowSkippedFiles).
    QLabel *lblSkipped = nullptr;
    // Under the list once a scan has ended: the same scan again, reading every file (also those
    // the scan index holds as unchanged) and refreshing the index.
    QLabel *lblFullRescan = nullptr;
    TImageButton *btnClose = nullptr, *btnVault = nullptr, *btnOpen = nullptr, *btnIgnore = nullptr,
                 *btnDelete = nullptr;

    bool CancelOperation = false;
    QList<IPrivacyItemPtr> ItemsIntf;
    QSet<QString> AlreadyAdded;
    // The files the scan passed over (drSkipped): location and reason, in report order.
    QList<QPair<QString, QString>> SkippedFiles;
    // The verdict of each row by its key: pass when any of its numbers passes, else none when
    // any has no rule, else fail.
    QHash<QString, TFindingCheck> RowChecks;
    int ColumnIndex = 0;
    bool ColumnDirection = false; // descending when true

    // Clears the page and starts a scan through StartPrivacyScan with ScanCallback; the
    // options choose roots and criteria (the defaults: the fixed roots, the saved criteria).
    // Without an index of their own, the scan replays unchanged files from the scan index.
    void StartScan(const TPrivacyScanOptions &options = {});
    // The last scan again, reading every file.
    void btnFullRescanClick();
    void ScanCallback(TPrivacyScanStatus status, const QString &path, const IPrivacyItemPtr &item,
                      bool &cancel, int percent, const QString &reason = QString());
    // Shows the number of files passed over (hidden while there are none).
    void UpdateSkipped();
    // The panels and buttons for the rows there are.
    void UpdateResultPanels();
    // The headings of the finished scan: the number of files the rows stand in, and whether the
    // scan was interrupted. Kept current as rows leave the list.
    void UpdateHeadings();
    // The distinct files (locations, members of archives and mails counted apart) of the rows.
    int FileCount() const;
    // Whether the last scan was cancelled before it had read everything.
    bool ScanInterrupted() const { return FInterrupted; }
    void RemoveResultRows(const QString &location, const std::optional<QString> &value, bool byRealLocation);
    int RowCount() const;

    void btnOpenClick();
    // Moves the selected finding's file into the document vault.
    void btnVaultClick();
    // Shows or hides the vault button (hidden unless the secure storage is offered).
    void SetVaultOffered(bool offered);
    void btnIgnoreClick();
    void btnDeleteClick();
    void btnCancelClick();
    void btnCloseClick();
    // Whether the user lets the rows go: true at once when there are none, else the answer to
    // the question that the results are not saved.
    bool ConfirmLeaving();
    // A click on a column header.
    void SortByColumn(int column);
    // Sorts the rows with the list's comparison (ColumnIndex, ColumnDirection).
    void SortRows();
    // The list's comparison of two rows: negative, 0 or positive.
    int CompareRows(const QTreeWidgetItem *a, const QTreeWidgetItem *b) const;

protected:
    // The list takes the room a grown window gives; the buttons keep to the page's edges.
    void resizeEvent(QResizeEvent *event) override;

private:
    // The finding of the selected row that has the focus; informs "SelectFile" and gives null
    // when there is none.
    IPrivacyItemPtr SelectedFinding();
    void AddResultRow(qsizetype index);
    // The check cell of a row: its mark, colour and the reason as tool tip.
    static void ShowCheck(QTreeWidgetItem *row, TPrivacySearchItemType type, TFindingCheck check);
    // A row's verdict changed (a passing number joined it).
    void UpdateRowCheck(const QString &key, TFindingCheck check);
    // Shows the path and the bar at most every kStatusPaintMs while a scan hands over a report
    // per file: the latest values wait until then (shortening and setting the path for every
    // file kept the window's thread busy enough to slow a scan of many small files).
    void ThrottleStatus();
    // Shows the path and the percentage that wait, if any.
    void ShowPendingStatus();

    QElapsedTimer FStatusShown;
    class QTimer *FStatusRefresh = nullptr;
    QString FPendingPath;
    int FPendingPercent = 0; // 0: the bar stays as it is
    bool FStatusPending = false;
    bool FInterrupted = false;
    TPrivacyScanOptions FLastOptions; // of the last scan, without its index
    // The running scan's use of the scan index: what it has to say (the index was set aside, or
    // another scan held it and every file was read) is said once the scan has ended.
    std::shared_ptr<TScanIndexSession> FIndex;
};

// The column of the list that shows each row's verdict.
constexpr int kCheckColumn = 4;
// The mark of a verdict in that column, and what its tool tip says.
QString CheckMark(TFindingCheck check);
QString CheckText(TPrivacySearchItemType type, TFindingCheck check);

// A location as the Location column shows it in room pixels: whole when it fits; else its
// folders (up to folderEnd, the last separator of the file on disk) give way to "…" first, so
// the file's own name and the member path inside it stay; what is still too wide is cut in the
// middle.
QString ElideLocation(const QString &location, qsizetype folderEnd, const QFontMetrics &metrics, int room);

// The page of this process; null until ShowScanResults first ran.
TfrmScanAndResult *frmScanAndResult();

// Creates the page on first use as a borderless child filling hostPanel, then clears it and
// starts a scan (StartPrivacyScan with the page's callback).
void ShowScanResults(QWidget *hostPanel, const TPrivacyScanOptions &options = {});

} // namespace qv
