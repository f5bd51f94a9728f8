#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include "widgets/notices.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// The program's notices on a Linux desktop, through the freedesktop.org notification
// server (org.freedesktop.Notifications) on the session bus. Ours rather than Qt's
// QSystemTrayIcon::showMessage, which shows nothing without a StatusNotifierItem host
// and sends every message as a new one: here a notice of the same id replaces the one
// on screen (replaces_id), withdrawing closes it (CloseNotification), the server learns
// who we are (the desktop-entry hint) and the "Count" button is offered only where the
// server says it shows actions. A notice that stays (Notice::stays) never expires
// (expire_timeout 0), is kept after its button or a click (the resident hint), and is
// sent again when a server appears: one that starts after us, or anew after a crash,
// knows nothing of it. Nothing here blocks: every call is answered in the loop.
class NotificationClient : public QObject {
    Q_OBJECT

public:
    // `countChosen` and `clicked` run from the loop, after the server's signal has been
    // taken, with the program's id of the notice; `notShown` likewise for a notice that
    // could not be shown (no bus, no server, or the server refused it).
    NotificationClient(const QDBusConnection& bus, std::function<void(int id)> countChosen,
                       std::function<void(int id)> clicked, std::function<void(int id)> notShown);
    ~NotificationClient() override;
    NotificationClient(const NotificationClient&) = delete;
    NotificationClient& operator=(const NotificationClient&) = delete;

    void show(const Notice& notice);
    void withdraw(int id);

    // Keeps in the file `path` which of our notices are on screen, and where, so that a
    // run after this one takes away what this one left if it ended without doing so (a
    // crash, a kill): a notice that never expires would stay for good, its button counting
    // into nothing. What the file names from the run before is taken away now, where that
    // server still runs on this bus.
    void keepRecordIn(const std::string& path);

    // For tests, which wait for the server: calls sent and not yet answered, and
    // whether notice `id` is on the server's screen as far as we know.
    int callsUnanswered() const { return m_unanswered; }
    bool onScreen(int id) const { return m_serverIds.count(id) != 0; }
    // Whether notice `id` is one to show again when a server appears.
    bool keptForServer(int id) const { return m_staying.count(id) != 0; }

private slots:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);
    void onActivationToken(uint serverId, const QString& token);

private:
    void askCapabilities();
    void send(int id);
    void close(uint serverId);
    std::optional<int> noticeOf(uint serverId) const;
    // Says once on standard error that notices cannot be shown, and why.
    void reportUnavailable(const QString& why);
    // Tells the program from the loop that notice `id` did not show.
    void tellNotShown(int id);
    void forgetServer();
    // A server took the name (it started late, or anew): the notices that stay go to it.
    void serverAppeared();
    void forgetCapabilitiesWhenIdle();
    QDBusPendingCallWatcher* track(const class QDBusPendingCall& call);
    void writeRecord();

    QDBusConnection m_bus;
    std::function<void(int)> m_countChosen;
    std::function<void(int)> m_clicked;
    std::function<void(int)> m_notShown;
    std::unique_ptr<QDBusServiceWatcher> m_serverWatch;
    // What the server can do, asked when a notice is first shown and kept while any of
    // ours is on screen (a server started anew is asked again).
    std::optional<QStringList> m_capabilities;
    bool m_askingCapabilities = false;
    // Notices waiting to be sent: for the capabilities, or for the server's id of the
    // notice they replace.
    std::map<int, Notice> m_waiting;
    // Notify calls under way, and those withdrawn meanwhile.
    std::set<int> m_sending;
    std::set<int> m_closeWhenSent;
    // The server's id of each notice of ours on screen.
    std::map<int, uint> m_serverIds;
    // The notices that stay, shown and not yet withdrawn nor closed by the person: what a
    // server that appears is sent.
    std::map<int, Notice> m_staying;
    // Notices whose click (the "default" action) was just invoked: a server that closes a
    // notice on any action, the resident hint notwithstanding, has not been told by the
    // person to take it away.
    std::set<uint> m_clickedOn;
    bool m_reportedUnavailable = false;
    int m_unanswered = 0;
    // The record of what is on screen: its file, this bus's id (unique names are never
    // used twice on one bus), and the server's unique name.
    std::string m_recordPath;
    QString m_busId;
    QString m_serverName;
};
