#pragma once
// The desktop notification of a scheduled scan that found files holding a number that the last
// one did not report: org.freedesktop.Notifications on the session bus, with a default action
// that shows the results.

#include <QString>

namespace qv {

enum class TNotificationEnd {
    NotShown, // no notification service answered (Why says why)
    Clicked,  // the user chose its action
    Closed,   // it was closed or it expired
    TimedOut, // neither happened within the wait
};

struct TNotificationResult {
    TNotificationEnd End = TNotificationEnd::NotShown;
    QString Why;
};

// The notification's texts for Files new files.
QString NewFindingsSummary(qsizetype Files);
QString NewFindingsBody(qsizetype Files);

// Shows the notification and waits up to WaitMs for the user to click or close it.
TNotificationResult NotifyNewFindings(qsizetype Files, int WaitMs);

} // namespace qv
