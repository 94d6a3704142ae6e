#pragma once
// The one instance each page class of the hub has in this process: made on first use as a
// borderless child filling its host panel, then kept for the rest of the run.

#include <QPointer>
#include <QWidget>

namespace qv {

// Where the page of class Page is kept; null until ShowKeptPage first made it, and again once
// it is gone.
template <typename Page> QPointer<Page> &KeptPage()
{
    static QPointer<Page> page;
    return page;
}

// The kept page of class Page. The first call (or the first after the page went) makes it in
// hostPanel, fills the panel with it and shows it, and sets *created when given.
template <typename Page> Page *ShowKeptPage(QWidget *hostPanel, bool *created = nullptr)
{
    QPointer<Page> &kept = KeptPage<Page>();
    if (created)
        *created = !kept;
    if (!kept) {
        Page *page = new Page(hostPanel);
        kept = page;
        page->EmbedIn(hostPanel);
        page->show();
    }
    return kept.data();
}

} // namespace qv
