#include "gui/Privacy/ResultsPage.h"

#include "core/Vault/VaultList.h"

#include "core/Index/ScanIndex.h"
#include "core/Privacy/IndexedFileReader.h"
#include "core/Shell/FileTimeLimit.h"

#include "core/Common/LangText.h"
#include "gui/Framework/PageLook.h"
#include "gui/Framework/Pages.h"
#include "core/Common/Shredder.h"
#include "core/Scan/MemberNames.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/Pictures.h"
#include "gui/Privacy/SkippedFilesDialog.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QResizeEvent>
#include <QLabel>
#include <QLocale>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <vector>

namespace qv {

namespace {

constexpr int kTopHeight = 108;
constexpr int kButtonTop = 384;
constexpr int kSkippedHeight = 20; // the line under the list that counts the files passed over
constexpr int kRowScroll = 50; // pixels the list scrolls down for every new row

// Set once the application's event loop has been asked to end.
bool &QuitRequested()
{
    static bool quitting = false;
    return quitting;
}

bool ApplicationClosing()
{
    return QCoreApplication::closingDown() || QuitRequested();
}

// A row of the results list. It counts the cells beside the caption that are filled: a new row
// is sorted in while it has its caption only.
class TResultRow : public QTreeWidgetItem {
public:
    int SubItemCount = 0;
};

const TResultRow *AsRow(const QTreeWidgetItem *item)
{
    return static_cast<const TResultRow *>(item);
}

// A stable merge sort that stays within bounds whatever the comparison answers (the list's
// comparison is not a consistent order while a row lacks its cells).
template <typename T, typename Compare> void MergeSort(std::vector<T> &items, Compare compare)
{
    const size_t n = items.size();
    std::vector<T> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t mid = std::min(left + width, n);
            const size_t right = std::min(left + 2 * width, n);
            size_t i = left, j = mid, k = left;
            while (i < mid && j < right)
                buffer[k++] = compare(items[j], items[i]) < 0 ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < right)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

// Cells that are cut at their end when too wide (the list cuts paths and names in the middle).
class TElideRightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
};

// Where a location's folders end: the last separator of the file on disk (an archive's or a
// mail's own name and the member path inside it follow).
constexpr int kFolderEndRole = Qt::UserRole + 1;

// The Location column: when a location is too wide, its folders give way first ("…/backup.zip/
// notes/card.txt"), so the file's own name and the member path stay; only what is still too wide
// then is cut in the middle.
class TLocationDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString text = option->text;
        bool ok = false;
        const int folderEnd = index.data(kFolderEndRole).toInt(&ok);
        // The text's room: the cell less the margins the style draws around it.
        const int room = option->rect.width() - 8;
        if (!ok || room <= 0)
            return;
        option->text = ElideLocation(text, folderEnd, option->fontMetrics, room);
        option->textElideMode = Qt::ElideNone;
    }
};

} // namespace

QString ElideLocation(const QString &location, qsizetype folderEnd, const QFontMetrics &metrics, int room)
{
    if (metrics.horizontalAdvance(location) <= room)
        return location;
    if (folderEnd <= 0 || folderEnd >= location.size())
        return metrics.elidedText(location, Qt::ElideMiddle, room);
    return metrics.elidedText(QStringLiteral("\u2026") + location.mid(folderEnd), Qt::ElideMiddle, room);
}

namespace {

// The file-name part of a location: what follows its last path separator.
QString FileNamePart(const QString &location)
{
    return location.mid(location.lastIndexOf(QLatin1Char('/')) + 1);
}

// A button of the row along the bottom.
TImageButton *PageButton(QWidget *parent, int left, const char *picture, const QString &caption)
{
    return MakePageButton(parent, QRect(left, kButtonTop, 120, 32), QString::fromLatin1(picture), caption);
}

// The usual failure text and the reason, in the Information window.
void SayFailed(const QString &reason)
{
    MessageForm(ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully") +
                    QLatin1Char('\n') + reason,
                kMessageInform);
}

QWidget *MakePanel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(0, 0, kPageWidth, kTopHeight);
    return panel;
}

} // namespace

namespace {
constexpr int kStatusPaintMs = 40;
} // namespace

void TfrmScanAndResult::ThrottleStatus()
{
    if (!FStatusRefresh) {
        FStatusRefresh = new QTimer(this);
        FStatusRefresh->setSingleShot(true);
        connect(FStatusRefresh, &QTimer::timeout, this, [this] {
            ShowPendingStatus();
            FStatusShown.restart();
        });
    }
    if (!FStatusShown.isValid() || FStatusShown.elapsed() >= kStatusPaintMs) {
        FStatusRefresh->stop();
        ShowPendingStatus();
        FStatusShown.restart();
        return;
    }
    if (!FStatusRefresh->isActive())
        FStatusRefresh->start(kStatusPaintMs - int(FStatusShown.elapsed()));
}

void TfrmScanAndResult::ShowPendingStatus()
{
    if (!FStatusPending || !lblStatus)
        return;
    FStatusPending = false;
    lblStatus->setText(lblStatus->fontMetrics().elidedText(FPendingPath, Qt::ElideMiddle, lblStatus->width()));
    if (FPendingPercent > 0)
        imgProgress->resize(imgProgressFrame->width() * FPendingPercent / 100, imgProgressFrame->height());
}

TfrmScanAndResult::TfrmScanAndResult(QWidget *hostPanel) : TFormParent(hostPanel)
{
    setObjectName(QStringLiteral("frmScanAndResult"));
    resize(kPageWidth, kPageHeight);
    static bool hooked = false;
    if (!hooked && qApp) {
        hooked = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { QuitRequested() = true; });
    }

    // While a scan runs: the introduction, the current path, the progress bar and Cancel.
    pnlTop = MakePanel(this, "pnlTop");
    lblCaption = MakePageLabel(pnlTop, QRect(kPageMargin, 12, 700, 26), 17, true, kPageTitleColor);
    lblCaption->setText(ReadLangText("ID", "DescriptionID",
                                     "Deep scan your computer for any traces of your personal ID information"));
    lblStatus = MakePageLabel(pnlTop, QRect(kPageMargin, 44, 700, 20), 12, false, kPageTextColor);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    imgProgressFrame = new QLabel(pnlTop);
    imgProgressFrame->setGeometry(kPageMargin, 76, 600, 14);
    LoadPngResource(imgProgressFrame, QStringLiteral("ProgressBarBack"));
    imgProgress = new QLabel(pnlTop);
    imgProgress->setGeometry(kPageMargin, 76, 0, 14);
    imgProgress->setScaledContents(true);
    LoadPngResource(imgProgress, QStringLiteral("ProgressBar"));
    btnCancel = new QLabel(pnlTop);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFont(UIFont(13));
    btnCancel->setTextFormat(Qt::RichText);
    btnCancel->setText(
        QStringLiteral("<a href=\"cancel\" style=\"color:%1;\">%2</a>")
            .arg(kPageAccentColor.name(), ReadLangText("Buttons", "Cancel", "Cancel").toHtmlEscaped()));
    btnCancel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    btnCancel->setCursor(Qt::PointingHandCursor);
    btnCancel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnCancel->setGeometry(kPageMargin + 600 + 10, 71, 700 - 600 - 10, 24);
    connect(btnCancel, &QLabel::linkActivated, this, [this] { btnCancelClick(); });

    // After a scan without findings.
    pnlNothing = MakePanel(this, "pnlNothing");
    lblNotingCaption = MakePageLabel(pnlNothing, QRect(kPageMargin, 14, 700, 30), 20, true, kPageAccentColor);
    lblNotingCaption->setText(ReadLangText("Privacy", "Congrat", "Congratulations!"));
    lblNothingDescription =
        MakePageLabel(pnlNothing, QRect(kPageMargin, 52, 700, 40), 14, false, kPageTextColor, true);
    lblNothingDescription->setText(
        ReadLangText("Privacy", "NoFound", "No ID risks found that match your search criteria"));
    pnlNothing->hide();

    // After a scan with findings.
    pnlSuccess = MakePanel(this, "pnlSuccess");
    lblFoundCaption =
        MakePageLabel(pnlSuccess, QRect(kPageMargin, 10, 700, 28), 18, true, QColor(0xB0, 0x30, 0x2A));
    lblFoundCaption->setText(ReadLangText("Privacy", "Found3", "Attention! ID items found"));
    lblFoundDescription =
        MakePageLabel(pnlSuccess, QRect(kPageMargin, 42, 700, 64), 13, false, kPageTextColor, true);
    lblFoundDescription->setText(
        ReadLangText("Privacy", "FoundDesc",
             "The files contain numbers matching the ID items you searched for. Review "
             "the files below to see if these are just random numbers or if they are ID "
             "risks. Files which contain sensitive information should be shredded."));
    pnlSuccess->hide();

    lvList = new QTreeWidget(this);
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->setGeometry(kPageMargin, kTopHeight + 4, 700,
                        kButtonTop - 14 - kSkippedHeight - (kTopHeight + 4));
    lvList->setColumnCount(5);
    lvList->setHeaderLabels({ReadLangText("Privacy", "Type", "ID Type"), ReadLangText("ID", "Value", "Value"),
                             ReadLangText("Vault", "FileName", "File name"),
                             ReadLangText("Vault", "Location", "Location"),
                             ReadLangText("Privacy", "Check", "Check")});
    lvList->headerItem()->setToolTip(
        kCheckColumn, ReadLangText("Privacy", "CheckHint",
                                   "Whether the number found passes the check its issuer publishes"));
    lvList->setColumnWidth(0, TypeColumnWidth(lvList, 100, 170, 16, &TypeShortLabel));
    lvList->setColumnWidth(1, 100);
    lvList->setColumnWidth(2, 150);
    lvList->setColumnWidth(kCheckColumn, 60);
    // The page sorts with its own comparison, not the view's (sorting stays disabled there).
    // The location takes what the others leave.
    lvList->header()->setStretchLastSection(false);
    lvList->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    lvList->header()->setSectionResizeMode(kCheckColumn, QHeaderView::Fixed);
    lvList->header()->setSectionsMovable(false);
    lvList->header()->setSectionsClickable(true);
    lvList->header()->setSortIndicatorShown(true);
    lvList->header()->setSortIndicator(0, Qt::AscendingOrder);
    lvList->setRootIsDecorated(false);
    lvList->setItemsExpandable(false);
    lvList->setUniformRowHeights(true);
    lvList->setAllColumnsShowFocus(true);
    lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lvList->setTextElideMode(Qt::ElideMiddle);
    auto *elideRight = new TElideRightDelegate(lvList);
    lvList->setItemDelegateForColumn(0, elideRight);
    lvList->setItemDelegateForColumn(1, elideRight);
    lvList->setItemDelegateForColumn(3, new TLocationDelegate(lvList));
    // The keyboard acts on the selected row: Enter (or a double click) opens it, Delete offers
    // to shred it.
    connect(lvList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *row, int) {
        if (row && row->isSelected() && !btnOpen->isHidden())
            btnOpenClick();
    });
    auto *shred = new QShortcut(QKeySequence::Delete, lvList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shred, &QShortcut::activated, this, [this] {
        if (!btnDelete->isHidden())
            btnDeleteClick();
    });
    connect(lvList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortByColumn(column); });
    connect(lvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateResultPanels(); });

    lblSkipped = new QLabel(this);
    lblSkipped->setObjectName(QStringLiteral("lblSkipped"));
    lblSkipped->setFont(UIFont(12));
    lblSkipped->setTextFormat(Qt::RichText);
    lblSkipped->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblSkipped->setCursor(Qt::PointingHandCursor);
    lblSkipped->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSkipped->setGeometry(kPageMargin, kButtonTop - 10 - kSkippedHeight, 700, kSkippedHeight);
    lblSkipped->hide();
    connect(lblSkipped, &QLabel::linkActivated, this, [this] { ShowSkippedFiles(SkippedFiles); });

    lblFullRescan = new QLabel(this);
    lblFullRescan->setObjectName(QStringLiteral("lblFullRescan"));
    lblFullRescan->setFont(UIFont(12));
    lblFullRescan->setText(ReadLangText("Privacy", "FullRescan", "Full rescan"));
    lblFullRescan->setToolTip(ReadLangText("Privacy", "FullRescanHint",
                                           "Scan again, reading every file, also those unchanged since the last scan"));
    StyleAsLink(lblFullRescan);
    // At the right end of the heading's line, over the panels; a button for Tab and the keys.
    lblFullRescan->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFullRescan->setGeometry(kPageMargin + 700 - 200, 18, 200, 24);
    lblFullRescan->hide();
    OnLabelClick(lblFullRescan, [this] { btnFullRescanClick(); });
    MakeLabelKeyboardButton(lblFullRescan);

    btnClose = PageButton(this, kPageMargin, "Button120x32", ReadLangText("Buttons", "Close", "Close"));
    btnVault =
        PageButton(this, kPageMargin + 130, "Button120x32", ReadLangText("ID", "ButtonVault", "Vault"));
    btnOpen = PageButton(this, kPageWidth - kPageMargin - 3 * 120 - 2 * 10, "Button120x32",
                         ReadLangText("Buttons", "Open", "Open"));
    btnIgnore = PageButton(this, kPageWidth - kPageMargin - 2 * 120 - 10, "Button120x32",
                           ReadLangText("Buttons", "Ignore", "Ignore"));
    btnDelete = PageButton(this, kPageWidth - kPageMargin - 120, "ButtonRed120x32",
                           ReadLangText("Actions", "Action2", "Shred"));
    // Storing files in the vault is offered only with the secure storage (SetVaultOffered).
    btnVault->hide();
    btnClose->hide();

    connect(btnClose, &TImageButton::Click, this, [this] { btnCloseClick(); });
    connect(btnOpen, &TImageButton::Click, this, [this] { btnOpenClick(); });
    connect(btnVault, &TImageButton::Click, this, [this] { btnVaultClick(); });
    connect(btnIgnore, &TImageButton::Click, this, [this] { btnIgnoreClick(); });
    connect(btnDelete, &TImageButton::Click, this, [this] { btnDeleteClick(); });
}

int TfrmScanAndResult::RowCount() const
{
    return lvList->topLevelItemCount();
}

void TfrmScanAndResult::StartScan(const TPrivacyScanOptions &options)
{
    // A scan still running keeps reporting to this page; clearing the page under it would lose
    // its rows (StartPrivacyScan would not start another).
    if (ScanRunning())
        return;
    FLastOptions = options;
    FLastOptions.Index = nullptr;
    TPrivacyScanOptions scan = options;
    if (!scan.Index)
        scan.Index = std::make_shared<TScanIndexSession>(ScanIndexPath(), TScanIndexUse::Replay);
    FIndex = scan.Index;
    if (!scan.FileTimeLimitMs)
        scan.FileTimeLimitMs = ReadFileTimeLimitSeconds() * 1000;
    lblFullRescan->hide();
    lvList->clear();
    ItemsIntf.clear();
    AlreadyAdded.clear();
    RowChecks.clear();
    SkippedFiles.clear();
    UpdateSkipped();
    btnIgnore->show();
    btnDelete->show();
    btnOpen->show();
    btnClose->hide();
    CancelOperation = false;
    FInterrupted = false;
    pnlTop->show();
    pnlNothing->hide();
    pnlSuccess->hide();
    QPointer<TfrmScanAndResult> page(this);
    StartPrivacyScan(
        [page](TPrivacyScanStatus status, const QString &path, const IPrivacyItemPtr &item, bool &cancel,
               int percent, const QString &reason) {
            if (!page) {
                cancel = true; // the page is gone: nothing left to report to
                return;
            }
            page->ScanCallback(status, path, item, cancel, percent, reason);
        },
        scan);
}

void TfrmScanAndResult::btnFullRescanClick()
{
    if (ScanRunning())
        return;
    TPrivacyScanOptions options = FLastOptions;
    options.Index = std::make_shared<TScanIndexSession>(ScanIndexPath(), TScanIndexUse::Refresh);
    StartScan(options);
}

void TfrmScanAndResult::UpdateSkipped()
{
    const qsizetype n = SkippedFiles.size();
    lblSkipped->setVisible(n > 0);
    if (n == 0)
        return;
    QString text = n == 1 ? ReadLangText("Privacy", "Skipped1", "1 file passed over")
                          : ReadLangText("Privacy", "Skipped", "%d files passed over");
    text.replace(QLatin1String("%d"), QString::number(n));
    lblSkipped->setText(QStringLiteral("<a href=\"skipped\" style=\"color:%1;\">%2</a>")
                            .arg(kPageAccentColor.name(), text.toHtmlEscaped()));
    lblSkipped->setToolTip(
        ReadLangText("Privacy", "SkippedHint", "Show the files and why each was passed over"));
}

void TfrmScanAndResult::ScanCallback(TPrivacyScanStatus status, const QString &path,
                                     const IPrivacyItemPtr &item, bool &cancel, int percent,
                                     const QString &reason)
{
    try {
        cancel = CancelOperation;
        switch (status) {
        case drStarted:
            AlreadyAdded.clear();
            RowChecks.clear();
            SkippedFiles.clear();
            UpdateSkipped();
            FStatusPending = false;
            FPendingPercent = 0;
            FStatusShown.invalidate();
            btnCancel->show();
            btnClose->hide();
            imgProgressFrame->show();
            imgProgress->show();
            imgProgress->resize(0, imgProgressFrame->height());
            break;
        case drScanning:
            if (ApplicationClosing() || !lblStatus) {
                cancel = true;
                return;
            }
            FPendingPath = path;
            if (percent > 0)
                FPendingPercent = percent;
            FStatusPending = true;
            ThrottleStatus();
            break;
        case drFound: {
            if (ApplicationClosing()) {
                cancel = true;
                return;
            }
            if (!item)
                return;
            const QString key = ResultRowKey(*item);
            if (AlreadyAdded.contains(key)) {
                // The row passes when any of its numbers passes.
                const TFindingCheck before = RowChecks.value(key, fcFail);
                const TFindingCheck now = CombineChecks(before, item->Check());
                if (now != before) {
                    RowChecks.insert(key, now);
                    UpdateRowCheck(key, now);
                }
                return;
            }
            AlreadyAdded.insert(key);
            RowChecks.insert(key, item->Check());
            ItemsIntf.append(item);
            AddResultRow(ItemsIntf.size() - 1);
            QScrollBar *bar = lvList->verticalScrollBar();
            bar->setValue(bar->value() + kRowScroll);
            break;
        }
        case drSkipped:
            SkippedFiles.append({path, reason});
            UpdateSkipped();
            break;
        case drFinished: {
            if (ApplicationClosing() || !lblStatus) {
                cancel = true;
                return;
            }
            if (FStatusRefresh)
                FStatusRefresh->stop();
            FStatusPending = false;
            lblStatus->clear();
            btnCancel->hide();
            imgProgressFrame->hide();
            imgProgress->hide();
            btnClose->show();
            lblFullRescan->show();
            lblFullRescan->raise();
            pnlTop->hide();
            // The scan has recorded its date and row count in the settings already.
            FInterrupted = CancelOperation;
            // While the scan ran, each new row was sorted in by its caption alone; from now on
            // the rows stand in the order the header's arrow shows.
            SortRows();
            UpdateResultPanels();
            UpdateHeadings();
            // The focus the hidden Cancel button gave up would otherwise go to the next widget in
            // the window (the title strip's settings button): it goes to the list, or to Close.
            if (QWidget *focus = QApplication::focusWidget(); !focus || !isAncestorOf(focus)) {
                if (lvList->topLevelItemCount() > 0)
                    lvList->setFocus(Qt::OtherFocusReason);
                else
                    btnClose->setFocus(Qt::OtherFocusReason);
            }
            // The index's note is complete by now (the scan lets it go before its end).
            const QString indexNote = FIndex ? FIndex->Note() : QString();
            FIndex.reset();
            if (!indexNote.isEmpty())
                QTimer::singleShot(0, this, [indexNote] { MessageForm(indexNote, kMessageInform); });
            const QString notRecorded = LastScanRecordError();
            if (!notRecorded.isEmpty()) {
                // Said once the report has returned to the scan, which then ends; the home page
                // will not show this scan.
                QTimer::singleShot(0, this, [notRecorded] { SayFailed(notRecorded); });
            }
            break;
        }
        default:
            break;
        }
    } catch (...) {
        // A failure here must not reach the scan, which goes on.
    }
}

void TfrmScanAndResult::AddResultRow(qsizetype index)
{
    const IPrivacyItemPtr &item = ItemsIntf.at(index);
    auto *row = new TResultRow;
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    row->setData(0, Qt::UserRole, QVariant::fromValue(int(index)));
    // Every cell is filled before the row joins the list (each change to a listed row is a
    // change the list passes on), but the row counts as having its caption alone until it has
    // been sorted in: the list sorts it by the caption, before its other cells are there.
    row->setText(0, TypeShortLabel(item->ItemType()));
    const QString location = item->Location();
    row->setText(1, item->Value());
    row->setText(2, FileNamePart(location));
    // A member name that climbs out of its archive is shown as it stands, but marked: it is no
    // path on disk (every action works on the archive that holds it).
    if (IsUnsafeMemberName(item->ArchiveName()))
        row->setText(3, location + QStringLiteral("  ") +
                            ReadLangText("Privacy", "UnsafeMemberName", "[unsafe member name]"));
    else
        row->setText(3, location);
    row->setData(3, kFolderEndRole, int(item->LocationReal().lastIndexOf(QLatin1Char('/'))));
    // The columns are narrow: every cell shows its whole text when the mouse rests on it.
    for (int column = 0; column <= 3; ++column)
        row->setToolTip(column, row->text(column));
    // A number read from a picture may be misread: the row says so when the mouse rests on it.
    if (item->Ocr())
        for (int column = 0; column <= 3; ++column)
            row->setToolTip(column, row->toolTip(column) + QLatin1Char('\n') +
                                        ReadLangText("Privacy", "ReadByOcr", "[read by OCR]"));
    ShowCheck(row, item->ItemType(), RowChecks.value(ResultRowKey(*item), item->Check()));
    row->SubItemCount = 0;
    if (ColumnIndex <= 0) {
        // The rows stand in caption order: the new one goes after the last that does not sort
        // behind it, where sorting the whole list again would put it (a sort for every finding
        // made a scan with thousands of them several times slower through the window).
        int low = 0, high = lvList->topLevelItemCount();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (CompareRows(row, lvList->topLevelItem(middle)) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        lvList->insertTopLevelItem(low, row);
    } else {
        // Sorted by another column, the rows with all their cells and the new one with its
        // caption alone do not compare alike: the whole list is sorted as before.
        lvList->addTopLevelItem(row);
        SortRows();
    }
    row->SubItemCount = 4;
}

void TfrmScanAndResult::ShowCheck(QTreeWidgetItem *row, TPrivacySearchItemType type, TFindingCheck check)
{
    row->setText(kCheckColumn, CheckMark(check));
    row->setTextAlignment(kCheckColumn, Qt::AlignCenter);
    row->setToolTip(kCheckColumn, CheckText(type, check));
    row->setForeground(kCheckColumn, check == fcPass   ? QColor(0x2E, 0x7D, 0x32)
                                     : check == fcFail ? QColor(0xB0, 0x30, 0x2A)
                                                       : QColor(0x70, 0x70, 0x70));
}

void TfrmScanAndResult::UpdateRowCheck(const QString &key, TFindingCheck check)
{
    for (int i = 0; i < lvList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvList->topLevelItem(i);
        const int index = row->data(0, Qt::UserRole).toInt();
        if (index < 0 || index >= ItemsIntf.size() || ResultRowKey(*ItemsIntf[index]) != key)
            continue;
        ShowCheck(row, ItemsIntf[index]->ItemType(), check);
        if (ColumnIndex == kCheckColumn)
            SortRows();
        return;
    }
}

QString CheckMark(TFindingCheck check)
{
    switch (check) {
    case fcPass:
        return QStringLiteral("\u2713"); // check mark
    case fcFail:
        return QStringLiteral("\u2717"); // ballot x
    case fcNone:
        break;
    }
    return QStringLiteral("\u2013");
}

QString CheckText(TPrivacySearchItemType type, TFindingCheck check)
{
    switch (check) {
    case fcPass:
        return ReadLangText("Privacy", "CheckPass", "Passes the check its issuer publishes");
    case fcFail: {
        // "fails the NINO rules": shown as a sentence.
        QString reason = CheckFailReason(type);
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        return reason + QStringLiteral(": ") +
               ReadLangText("Privacy", "CheckFail", "this is probably not a real number of its kind");
    }
    case fcNone:
        break;
    }
    return ReadLangText("Privacy", "CheckNone", "No published check for this kind of number");
}

int TfrmScanAndResult::CompareRows(const QTreeWidgetItem *a, const QTreeWidgetItem *b) const
{
    const int column = ColumnIndex;
    int result;
    if (column <= 0 || AsRow(a)->SubItemCount < column || AsRow(b)->SubItemCount < column)
        result = a->text(0).compare(b->text(0), Qt::CaseSensitive);
    else
        result = a->text(column).compare(b->text(column), Qt::CaseSensitive);
    result = (result > 0) - (result < 0);
    return ColumnDirection ? -result : result;
}

void TfrmScanAndResult::SortRows()
{
    const int count = lvList->topLevelItemCount();
    std::vector<QTreeWidgetItem *> order;
    order.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        order.push_back(lvList->topLevelItem(i));
    MergeSort(order,
              [this](const QTreeWidgetItem *a, const QTreeWidgetItem *b) { return CompareRows(a, b); });

    int first = 0;
    while (first < count && lvList->topLevelItem(first) == order[size_t(first)])
        ++first;
    if (first == count)
        return;
    int last = count - 1;
    while (lvList->topLevelItem(last) == order[size_t(last)])
        --last;

    // Only the rows between the first and the last that move are taken out and put back.
    QTreeWidgetItem *current = lvList->currentItem();
    const QList<QTreeWidgetItem *> selected = lvList->selectedItems();
    const QSignalBlocker blocker(lvList);
    for (int i = last; i >= first; --i)
        lvList->takeTopLevelItem(i);
    QList<QTreeWidgetItem *> moved;
    for (int i = first; i <= last; ++i)
        moved.append(order[size_t(i)]);
    lvList->insertTopLevelItems(first, moved);
    if (current)
        lvList->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
}

void TfrmScanAndResult::SortByColumn(int column)
{
    if (column < 0 || column >= lvList->columnCount())
        return;
    if (column == ColumnIndex) {
        ColumnDirection = !ColumnDirection;
    } else {
        ColumnIndex = column;
        ColumnDirection = false;
    }
    lvList->header()->setSortIndicator(ColumnIndex,
                                       ColumnDirection ? Qt::DescendingOrder : Qt::AscendingOrder);
    SortRows();
}

int TfrmScanAndResult::FileCount() const
{
    QSet<QString> files;
    for (int i = 0; i < lvList->topLevelItemCount(); ++i) {
        bool ok = false;
        const int index = lvList->topLevelItem(i)->data(0, Qt::UserRole).toInt(&ok);
        if (ok && index >= 0 && index < ItemsIntf.size() && ItemsIntf.at(index))
            files.insert(ItemsIntf.at(index)->Location());
    }
    return int(files.size());
}

void TfrmScanAndResult::UpdateResultPanels()
{
    const bool any = RowCount() > 0;
    if (pnlTop->isHidden()) {
        pnlNothing->setVisible(!any);
        pnlSuccess->setVisible(any);
    }
    btnIgnore->setVisible(any);
    btnDelete->setVisible(any);
    btnOpen->setVisible(any);
}

void TfrmScanAndResult::UpdateHeadings()
{
    const int files = FileCount();
    QString heading;
    if (FInterrupted)
        heading = files == 1 ? ReadLangText("Privacy", "FoundInterrupted1",
                                            "Scan interrupted: 1 file found before it stopped")
                             : ReadLangText("Privacy", "FoundInterrupted",
                                            "Scan interrupted: %d files found before it stopped");
    else
        heading = files == 1 ? ReadLangText("Privacy", "Found1", "Attention! 1 file found")
                             : ReadLangText("Privacy", "Found", "Attention! %d files found");
    lblFoundCaption->setText(heading.replace(QLatin1String("%d"), QString::number(files)));
    lblNotingCaption->setText(FInterrupted ? ReadLangText("Privacy", "Interrupted", "Scan interrupted")
                                           : ReadLangText("Privacy", "Congrat", "Congratulations!"));
    lblNothingDescription->setText(
        FInterrupted ? ReadLangText("Privacy", "NoFoundInterrupted",
                                    "No ID risks were found in the files read before the scan was "
                                    "cancelled. Run the scan again to search every file.")
                     : ReadLangText("Privacy", "NoFound", "No ID risks found that match your search criteria"));
}

void TfrmScanAndResult::RemoveResultRows(const QString &location, const std::optional<QString> &value,
                                         bool byRealLocation)
{
    const QLocale locale;
    const QString lowerValue = value ? locale.toLower(*value) : QString();
    // No row is chosen for the user: without this the row after a removed current one would be
    // selected, and a second press of Ignore or Shred would act on a finding never chosen.
    auto selectNothing = [this] {
        lvList->clearSelection();
        lvList->setCurrentItem(nullptr);
    };
    selectNothing();
    for (int i = lvList->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = lvList->topLevelItem(i);
        bool ok = false;
        const int index = row->data(0, Qt::UserRole).toInt(&ok);
        if (!ok || index < 0 || index >= ItemsIntf.size() || !ItemsIntf.at(index))
            continue;
        const IPrivacyItem &item = *ItemsIntf.at(index);
        if ((byRealLocation ? item.LocationReal() : item.Location()) != location)
            continue;
        if (value && locale.toLower(item.Value()) != lowerValue)
            continue;
        delete lvList->takeTopLevelItem(i);
    }
    selectNothing();
    UpdateHeadings();
}

void TfrmScanAndResult::resizeEvent(QResizeEvent *event)
{
    TFormParent::resizeEvent(event);
    const int grownWidth = qMax(0, width() - kPageWidth), grownHeight = qMax(0, height() - kPageHeight);
    for (QWidget *panel : {pnlTop, pnlNothing, pnlSuccess})
        panel->resize(kPageWidth + grownWidth, kTopHeight);
    for (QLabel *label : {lblCaption, lblNotingCaption, lblNothingDescription, lblFoundCaption, lblFoundDescription})
        label->resize(700 + grownWidth, label->height());
    lvList->setGeometry(kPageMargin, kTopHeight + 4, 700 + grownWidth,
                        kButtonTop - 14 - (kTopHeight + 4) + grownHeight);
    const int buttonTop = kButtonTop + grownHeight;
    btnClose->move(kPageMargin, buttonTop);
    lblFullRescan->move(kPageMargin + 700 - 200 + grownWidth, 18);
    btnVault->move(kPageMargin + 130, buttonTop);
    btnOpen->move(kPageWidth - kPageMargin - 3 * 120 - 2 * 10 + grownWidth, buttonTop);
    btnIgnore->move(kPageWidth - kPageMargin - 2 * 120 - 10 + grownWidth, buttonTop);
    btnDelete->move(kPageWidth - kPageMargin - 120 + grownWidth, buttonTop);
}

IPrivacyItemPtr TfrmScanAndResult::SelectedFinding()
{
    QTreeWidgetItem *row = lvList->currentItem();
    if (row && row->isSelected()) {
        bool ok = false;
        const int index = row->data(0, Qt::UserRole).toInt(&ok);
        if (ok && index >= 0 && index < ItemsIntf.size() && ItemsIntf.at(index))
            return ItemsIntf.at(index);
    }
    MessageForm(ReadLangText("Privacy", "SelectFile",
                     "No file currently selected. Please select a file and then select the option again"),
                kMessageInform);
    return nullptr;
}

void TfrmScanAndResult::btnOpenClick()
{
    const IPrivacyItemPtr item = SelectedFinding();
    if (!item)
        return;
    OpenLocalFile(item->LocationReal(), this, [](const QString &reason) { MessageForm(reason, kMessageInform); });
}

void TfrmScanAndResult::SetVaultOffered(bool offered)
{
    btnVault->setVisible(offered);
}

void TfrmScanAndResult::btnVaultClick()
{
    const IPrivacyItemPtr item = SelectedFinding();
    if (!item)
        return;
    // The file on disk: for a finding inside an archive or a mail, the whole archive or mail,
    // which is not what the user chose: such a finding cannot be moved.
    const QString file = item->LocationReal();
    if (file != item->Location()) {
        MessageForm(ReadLangText("Vault", "MemberNotMoved",
                                 "A file inside an archive or a mail cannot be moved to the document vault."),
                    kMessageInform);
        return;
    }
    if (!item->AllowVault() || !VaultList().AddToVault(file)) {
        MessageForm(ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully"),
                    kMessageInform);
        return;
    }
    // The file is now encrypted in the vault: its rows name a file that is gone.
    RemoveResultRows(file, std::nullopt, true);
    UpdateResultPanels();
    MessageForm(ReadLangText("Vault", "AddSuccess", "File successfully moved to the document vault"),
                kMessageInform);
}

void TfrmScanAndResult::btnIgnoreClick()
{
    const IPrivacyItemPtr item = SelectedFinding();
    if (!item)
        return;
    QString error;
    const bool saved = AddToIgnoreList(*item, &error);
    // Either way the finding is ignored until the program ends.
    RemoveResultRows(item->Location(), item->Value(), false);
    UpdateResultPanels();
    if (!saved)
        SayFailed(error);
}

void TfrmScanAndResult::btnDeleteClick()
{
    // The finding is held here: the scan may go on adding rows while the questions are shown.
    const IPrivacyItemPtr item = SelectedFinding();
    if (!item)
        return;
    const QString file = item->LocationReal();
    if (file != item->Location() &&
        MessageForm(
            ReadLangText("Privacy", "Archive",
                 "This file is part of an archive which may contain multiple files. The entire archive "
                 "will be shredded. Are you sure you wish to continue?") +
                QStringLiteral("\n\n") + file,
            kMessageAsk) != mrYes)
        return;
    if (!ConfirmShredding(1))
        return;
    if (!ShredSingleFile(file)) {
        MessageForm(ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully"),
                    kMessageInform);
        return;
    }
    RemoveResultRows(file, std::nullopt, true);
    UpdateResultPanels();
    SayShredded(1);
}

void TfrmScanAndResult::btnCancelClick()
{
    CancelOperation =
        MessageForm(ReadLangText("Panel2", "Confirmation1", "Stop the scan?"), kMessageAsk) == mrYes;
    // At once, not at the scan's next report: a file that takes long to read stops too. A stop
    // asked cannot be taken back, so the link goes.
    if (CancelOperation) {
        RequestScanCancel();
        btnCancel->hide();
    }
}

bool TfrmScanAndResult::ConfirmLeaving()
{
    // Rows on the page would be lost.
    if (RowCount() == 0)
        return true;
    return MessageForm(ReadLangText("ID", "Unsaved",
                                    "Scan results are not saved when you exit this screen.  Are you sure you "
                                    "wish to exit?"),
                       kMessageAsk) == mrYes;
}

void TfrmScanAndResult::btnCloseClick()
{
    // Close can only be pressed while the page is in front.
    if (ConfirmLeaving())
        ShowMainWindowHomePage();
}

TfrmScanAndResult *frmScanAndResult()
{
    return KeptPage<TfrmScanAndResult>().data();
}

void ShowScanResults(QWidget *hostPanel, const TPrivacyScanOptions &options)
{
    ShowKeptPage<TfrmScanAndResult>(hostPanel)->StartScan(options);
}

} // namespace qv
