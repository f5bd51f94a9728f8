/*
 * Carries out the changes to the reward slots and settings: counting, undoing, resetting,
 * registering, deleting, toggling and restoring a backup. A change is written as a lambda that
 * m_session runs inside a commit, on values just read from the file; it can run more than once, so
 * what it leaves in outer variables is set anew on each run. A history line is announced within
 * the commit and settled by historyLineOfTheCommit afterwards, with the same stamp and values. The
 * menu's methods hand back outcomes, while run answers a command with an exit code and text, and
 * undoes the change in memory when the save fails.
 */
#include "service/counter.h"

#include <exception>
#include <map>
#include <optional>

#include "base/clock.h"
#include "base/date_time.h"
#include "base/language.h"
#include "model/cycle_gate.h"
#include "model/registration_rules.h"
#include "model/remind_at.h"
#include "model/status.h"
#include "os/app_files.h"
#include "os/sync_files.h"

namespace {

// Stored untranslated; answer passes it through Tr when a goal is reached on a slot that has no
// goal message of its own.
constexpr const char* StockGoalMessage = TrNoop("たまには自分に「Plaudex」もいいんじゃない？");

// `reason` comes without the program's name and without a line end. The result is a whole line, so
// callers can put the slot notes before it by simple joining.
ActionReply failure(int exitCode, const std::string& reason) {
    ActionReply reply;
    reply.exitCode = exitCode;
    reply.err = "plaudex: " + reason + "\n";
    return reply;
}

// Why slot `n` cannot be counted now, or nothing when it can.
std::optional<std::string> whyNotCount(const RewardSlot& slot, bool paused, std::int64_t now,
                                       int dayStartHour) {
    // The pause is looked at first, so a paused slot is reported as paused even while its cycle
    // holds it too.
    if (paused) {
        return TrFormat("「%s」は一時無効です", {slot.name});
    }
    if (const auto until = CycleHeldUntil(slot, now, dayStartHour)) {
        return TrFormat("「%s」は周期のため %s までカウントできません",
                        {slot.name, MSecsToDateTimeText(*until)});
    }
    return std::nullopt;
}

// Why a slot cannot be undone now, or nothing when it can. A pause blocks undoing just as it
// blocks counting.
std::optional<std::string> whyNotUndo(const RewardSlot& slot, bool paused, std::int64_t now,
                                      int dayStartHour) {
    if (paused) {
        return TrFormat("「%s」は一時無効です", {slot.name});
    }
    if (!CanUndoAt(slot, now, dayStartHour)) {
        return TrFormat("「%s」には取り消せるカウントがありません", {slot.name});
    }
    return std::nullopt;
}

// The one decision of every door: why slot `n` cannot be counted (or undone) now, on
// the values just read under the commit lock.
std::optional<std::string> whyNot(bool count, const RewardSlot& gated, bool paused,
                                  std::int64_t now, int dayStartHour) {
    return count ? whyNotCount(gated, paused, now, dayStartHour)
                 : whyNotUndo(gated, paused, now, dayStartHour);
}

// Stamps of a last count that could not be read, by slot: said once per command, however
// often the commit runs its decision again.
using UnreadableStamps = std::map<int, std::string>;

// Slot `n` as the gate reads it: a stamp it cannot read (a hand edit) counts as none, as
// the menu takes it, so one bad value never blocks the command or the others.
RewardSlot gateView(const RewardSlot& slot, int n, std::int64_t now, UnreadableStamps& notes) {
    std::string why;
    // Works on a copy: the slot itself keeps the unreadable stamp, and only the gate sees it as
    // none.
    RewardSlot read = GateReadingOf(slot, now, &why);
    if (!why.empty()) {
        // emplace leaves an entry that is already there alone, so a second run of the decision
        // adds no second note for the slot.
        notes.emplace(n, why);
    }
    return read;
}

// One line per noted slot, in slot order because the map is sorted by number. The numbers are the
// array's own indexes, which start at 0.
std::string notesText(const UnreadableStamps& notes) {
    std::string text;
    for (const auto& [n, why] : notes) {
        text += "plaudex: slot " + std::to_string(n) + ": " + why + "\n";
    }
    return text;
}

}  // namespace

// The current local time in whole seconds: 10:15:00.900 becomes 10:15:00.000, so checks made
// within one second agree with each other.
std::int64_t GateNow() {
    LocalTime t = currentClock().now();
    t.millisecond = 0;
    return LocalTimeToMSecs(t);
}

MenuChoiceOutcome Counter::count(int n) {
    return countOrUndo(n, true);
}

MenuChoiceOutcome Counter::undo(int n) {
    return countOrUndo(n, false);
}

// The menu's way to count or undo. `change` stays empty when nothing was done, be it for an index
// out of range, a slot that is not registered or a gate that holds; the reason is not passed on,
// unlike in answer.
MenuChoiceOutcome Counter::countOrUndo(int n, bool count) {
    // One stamp for the change and every line it writes.
    const std::string stamp = NowText();
    MenuChoiceOutcome outcome;
    // On file before the log line and the goal question, so a crash now loses nothing.
    outcome.save = m_session.commit([&] {
        // Freed in the file since the menu showed, or counted there in this cycle:
        // nothing changes, and the next menu shows the item held.
        outcome.change.reset();
        RewardSlots& slots = m_session.actions();
        // The range test has to stand before the indexing.
        if (n < 0 || n >= SlotCount || !slots[n].registered()) {
            return;
        }
        // Taken inside the commit, so time spent waiting for it counts: a cycle that ended
        // meanwhile no longer holds the slot.
        const std::int64_t now = GateNow();
        if (whyNot(count, GateReadingOf(slots[n], now), m_session.paused(n), now,
                   m_session.settings().dayStartHour)) {
            return;
        }
        // Both functions take the same arguments and hand back the points before and after, so
        // everything from here on is the same for a count and an undo.
        outcome.change = (count ? CountSlot : UndoSlot)(slots, m_session.settings(), n, stamp);
        // Announced before the save, so that the commit can write the line itself. The call after
        // the commit must pass the same values, as it writes the line when the commit did not.
        m_session.willAppendHistory(stamp, outcome.change->oldPoint, outcome.change->newPoint,
                                    slots[n].name,
                                    outcome.change->goalReached ? slots[n].goalMessage : "");
    });
    // Without a change no line was announced, and historyLineOfTheCommit would then append one for
    // something that never happened.
    if (outcome.change) {
        const RewardSlot& slot = m_session.actions()[n];
        outcome.historyFailure =
            historyLineOfTheCommit(stamp, outcome.change->oldPoint, outcome.change->newPoint,
                                   slot.name, outcome.change->goalReached ? slot.goalMessage : "");
    }
    return outcome;
}

// The history line says `loggedFrom` => 0, whatever points the slot holds by the time of the
// commit. `n` is used as an index without a check, so it must be a valid slot.
ChangeOutcome Counter::resetPoints(int n, const std::string& stamp, std::int32_t loggedFrom) {
    ChangeOutcome outcome;
    outcome.save = m_session.commit([&] {
        m_session.willAppendHistory(stamp, loggedFrom, 0, m_session.actions()[n].name,
                                    ResetMessage);
        ResetSlot(m_session.actions(), n);
    });
    outcome.historyFailure =
        historyLineOfTheCommit(stamp, loggedFrom, 0, m_session.actions()[n].name, ResetMessage);
    return outcome;
}

// Returns the failure instead of throwing it, because the change is saved separately and its
// outcome must still reach the caller. nullptr means that the line was written; exceptions not
// derived from std::exception pass through.
std::exception_ptr Counter::appendHistory(const std::string& stamp, std::int32_t oldPoints,
                                          std::int32_t newPoints, const std::string& name,
                                          const std::string& message) {
    try {
        m_session.appendHistory(stamp, oldPoints, newPoints, name, message);
    } catch (const std::exception&) {
        return std::current_exception();
    }
    return nullptr;
}

// Makes sure that the line is written once: if the commit wrote the history, only its failure is
// picked up, otherwise the line is appended now. Call it straight after the commit it belongs to,
// since it asks about the last one.
std::exception_ptr Counter::historyLineOfTheCommit(const std::string& stamp, std::int32_t oldPoints,
                                                   std::int32_t newPoints, const std::string& name,
                                                   const std::string& message) {
    return m_session.lastCommitWroteHistory()
               ? m_session.takeHistoryFailure()
               : appendHistory(stamp, oldPoints, newPoints, name, message);
}

// An unregistered slot is cleared first, in memory and without a commit, so the form opens without
// leftovers. The reference points into the session's live slots; a caller that needs the values as
// shown later, for saveRegistration, has to copy them.
const RewardSlot& Counter::slotForForm(int n) {
    if (!m_session.actions().at(n).registered()) {
        ClearSlotIn(m_session.actions(), m_session.settings(), n);
    }
    return m_session.actions()[n];
}

// `shown` is what the form opened with and `entered` what the user left in it. A non-empty
// `refused` means that nothing was saved or logged.
Counter::RegistrationOutcome Counter::saveRegistration(int n, const RewardSlot& shown,
                                                       const RewardSlot& entered) {
    RegistrationOutcome outcome;
    outcome.refused =
        RegistrationProblem(entered.name, entered.goalMessage, n, m_session.actions());
    // With "25:00" in the file, leaving it alone is accepted because both texts are equal, while
    // changing it to "26:00" is refused. So a bad old value does not stop the user from editing
    // the name.
    if (outcome.refused.empty() && entered.remindAt != shown.remindAt &&
        ParseRemindAt(entered.remindAt).kind == RemindAtValue::Kind::Invalid) {
        // A bad value from the file may stay as it is; a new one must be a time.
        outcome.refused =
            Tr("通知する時刻は 00:00 から 23:59 までの HH:MM "
               "で入力してください（複数はカンマで区切ります）。");
    }
    if (!outcome.refused.empty()) {
        return outcome;
    }
    const std::string stamp = NowText();
    std::int32_t oldPoints = 0;
    outcome.save = m_session.commit([&] {
        // Read inside the commit, before the registration is applied, so the history line starts
        // from the points in the file and not from those the form was opened with.
        oldPoints = m_session.actions()[n].points;
        ApplyRegistration(m_session.actions(), m_session.settings(), n, shown, entered, stamp);
    });
    const RewardSlot& slot = m_session.actions()[n];
    // Nothing was announced in this commit, so the line is appended directly.
    outcome.historyFailure =
        appendHistory(stamp, oldPoints, slot.points, slot.name, RegisteredMessage);
    return outcome;
}

SaveOutcome Counter::deleteRegistration(int n) {
    // Written first, while the slot still has its name. This call is not wrapped like the others:
    // if it throws, the commit is never reached and the registration stays.
    m_session.appendHistory(NowText(), 0, 0, m_session.actions().at(n).name, DeletedMessage);
    return m_session.commit(
        [this, n] { ClearSlotIn(m_session.actions(), m_session.settings(), n); });
}

// The old value is read inside the commit, so the flip starts from the file's setting of that
// moment and not from the one the menu showed.
SaveOutcome Counter::toggleShowCountStatus() {
    return m_session.commit([this] {
        Settings& settings = m_session.settings();
        settings.showCountStatus = !settings.showCountStatus;
    });
}

SaveOutcome Counter::toggleClickHistory() {
    return m_session.commit([this] {
        Settings& settings = m_session.settings();
        settings.clickHistory = !settings.clickHistory;
    });
}

SaveOutcome Counter::setDayStartHour(int hour) {
    // An hour that ValidDayStartHour would alter is out of range: nothing is saved, and the empty
    // outcome reports no error.
    if (ValidDayStartHour(hour) != hour) {
        return {};
    }
    return m_session.commit([this, hour] { m_session.settings().dayStartHour = hour; });
}

// The setting holds the enumerator's number, so renumbering IconShows would change what stored
// settings mean.
SaveOutcome Counter::chooseIconShows(IconShows shows) {
    return m_session.commit(
        [this, shows] { m_session.settings().iconShows = static_cast<std::int32_t>(shows); });
}

ActionReply Counter::run(const ActionCommand& command) {
    ActionReply reply = command.verb == Verb::Restore ? runRestore(command) : answer(command);
    // The change is done all the same; the caller hears it once.
    if (const std::string problem = m_session.takeBackupProblem(); !problem.empty()) {
        // Added after whatever the command reported, with the exit code left as it was.
        reply.err += "plaudex: " + problem + "\n";
    }
    return reply;
}

// Puts the backup's bytes in place as the INI when there is none, and returns whether it did.
// Callers use the answer as "already backed up": true means that no earlier file needs keeping.
bool Counter::placeWhereTheFileIsGone(const BackupValues& values) {
    const AppFiles& files = m_session.files();
    // A missing file that the session still knows does not count as gone; the restore then takes
    // the ordinary way through the commit.
    if (IniFileExists(files) || m_session.knowsTheFile()) {
        return false;
    }
    EnsureParentFolder(files.iniFileName);
    // Only where nothing is yet: a file that came back meanwhile is the one to restore on.
    if (!CreateFileOnce(files.iniFileName, values.bytes)) {
        return false;
    }
    // The session must read the new file before the commit that follows builds on it.
    m_session.refresh();
    return true;
}

// The body of a restore, run inside a commit. `backedUp` and `keptAs` live outside it, so a second
// run makes no second backup.
void Counter::applyRestore(const Backup& backup, const BackupValues& values,
                           const std::string& stamp, bool& backedUp,
                           std::optional<Backup>& keptAs) {
    if (!backedUp) {
        keptAs = m_session.backUpBeforeRestore();
        // Set only once the backup has been made: if making it throws, a later run tries again
        // instead of overwriting values that were never kept.
        backedUp = true;
    }
    m_session.willAppendHistory(stamp, 0, 0, BackupLineName(backup), RestoredMessage);
    RestoreValues(m_session.settings(), m_session.actions(), values);
    m_session.willSetValues();
}

Counter::RestoreOutcome Counter::restore(const Backup& backup, const BackupValues& values) {
    const std::string stamp = NowText();
    RestoreOutcome outcome;
    // Nothing to keep of a file that is not there.
    bool backedUp = placeWhereTheFileIsGone(values);
    outcome.save = m_session.commit([&] {
        applyRestore(backup, values, stamp, backedUp, outcome.keptAs);
        outcome.restored = true;
    });
    // `restored` is set at the end of the lambda, so it stays false when the commit never ran it,
    // and then no history line is written. `keptAs` stays empty if the file was just put in place.
    if (outcome.restored) {
        outcome.historyFailure =
            historyLineOfTheCommit(stamp, 0, 0, BackupLineName(backup), RestoredMessage);
    }
    return outcome;
}

// A restore from the command line. The text given must match exactly one backup: with none, or
// with several, the answer is a usage error, and for several it lists their times to choose from.
ActionReply Counter::runRestore(const ActionCommand& command) {
    const std::vector<Backup> found = BackupsMatching(m_session.backups().list(), command.action);
    if (found.empty()) {
        return failure(ExitUsage,
                       TrFormat("「%s」のバックアップはありません (一覧は plaudex --restore)",
                                {command.action}));
    }
    if (found.size() > 1) {
        std::string times;
        for (const Backup& backup : found) {
            times += "\n  " + BackupTimeText(backup);
        }
        return failure(
            ExitUsage,
            TrFormat("「%s」にあたるバックアップがいくつもあります。時刻も指定してください:",
                     {command.action}) +
                times);
    }
    const Backup& backup = found.front();
    BackupValues values;
    try {
        // Read before anything is touched, so a backup that cannot be read leaves file and memory
        // as they are.
        values = m_session.backups().read(backup);
    } catch (const std::exception& e) {
        return failure(ExitFailed, e.what());
    }
    Settings& settings = m_session.settings();
    RewardSlots& slots = m_session.actions();
    const std::string stamp = NowText();
    Settings settingsBefore;
    RewardSlots slotsBefore{};
    std::optional<Backup> keptAs;
    bool backedUp = false;
    try {
        backedUp = placeWhereTheFileIsGone(values);
    } catch (const std::exception& e) {
        return failure(ExitFailed, e.what());
    }
    bool restored = false;
    bool callerGone = false;
    const auto apply = [&] {
        restored = false;
        // An empty `callerWaiting` means that nobody can give up, so the restore goes ahead.
        callerGone = command.callerWaiting && !command.callerWaiting();
        if (callerGone) {
            return;
        }
        // Copied inside the commit, after it has read the file, so a rollback returns to the
        // values of that run and not to older ones.
        settingsBefore = settings;
        slotsBefore = slots;
        applyRestore(backup, values, stamp, backedUp, keptAs);
        restored = true;
    };
    std::vector<CopyMerge> merges;
    try {
        m_session.commitOrThrow(apply, merges);
    } catch (const std::exception& e) {
        // Once journaled, the restore will reach the file with a later save. Memory therefore
        // keeps it, and the exit code tells the caller that it may be done already.
        if (restored && m_session.lastCommitJournaled()) {
            ActionReply maybe = failure(
                ExitMaybeDone, std::string("the restore is in this machine's journal, but ") +
                                   e.what() + "; it is saved with the next change");
            maybe.merges = std::move(merges);
            return maybe;
        }
        // Neither saved nor journaled: the old values go back into memory and the pending change
        // is dropped, or the next save would carry out a restore that was reported as failed.
        if (restored) {
            settings = settingsBefore;
            slots = slotsBefore;
            m_session.forgetUnsavedChange();
        }
        ActionReply failed = failure(ExitFailed, e.what());
        failed.merges = std::move(merges);
        return failed;
    }
    if (callerGone) {
        ActionReply gone = failure(ExitFailed, "the caller stopped waiting; nothing was done");
        gone.merges = std::move(merges);
        return gone;
    }
    ActionReply reply;
    reply.merges = std::move(merges);
    reply.out = TrFormat("%s のバックアップに戻しました", {BackupTimeText(backup)});
    if (keptAs) {
        reply.out += TrFormat(" (それまでのファイルは %s のバックアップに残しました)",
                              {BackupTimeText(*keptAs)});
    }
    reply.out += "\n";
    try {
        if (const std::exception_ptr failure =
                historyLineOfTheCommit(stamp, 0, 0, BackupLineName(backup), RestoredMessage)) {
            // An exception_ptr gives no access to its text; throwing it into the catch below is
            // how what() is reached. The restore itself is saved by then, so the exit code is
            // ExitMaybeDone and not ExitFailed.
            std::rethrow_exception(failure);
        }
    } catch (const std::exception& e) {
        reply.exitCode = ExitMaybeDone;
        reply.err +=
            "plaudex: " +
            TrFormat("バックアップに戻しましたが、履歴に書き込めませんでした: %s", {e.what()}) +
            "\n";
    }
    return reply;
}

ActionReply Counter::answer(const ActionCommand& command) {
    try {
        // One time for the whole command: the status output and the gate use it, however often the
        // decision runs.
        const std::int64_t now = GateNow();
        UnreadableStamps notes;
        if (command.verb == Verb::Status || command.verb == Verb::StatusJson) {
            // A copy, because the loop puts gate readings in place of the slots; in the session's
            // own array they could be saved over the stamps in the file.
            RewardSlots slots = m_session.actions();
            for (int i = 0; i < SlotCount; ++i) {
                if (slots[i].registered()) {
                    slots[i] = gateView(slots[i], i, now, notes);
                }
            }
            ActionReply reply;
            reply.out =
                command.verb == Verb::StatusJson
                    ? StatusJson(slots, m_session.settings(), m_session.pausedSet(), now) + "\n"
                    : StatusLines(slots, m_session.pausedSet(), now,
                                  m_session.settings().dayStartHour);
            reply.err = notesText(notes);
            return reply;
        }
        const bool count = command.verb == Verb::Count;
        RewardSlots& slots = m_session.actions();
        Settings& settings = m_session.settings();
        const std::string stamp = NowText();
        // Decided and applied inside the commit, on the file's values of that moment: a
        // count another process made meanwhile holds the gate for this one.
        std::optional<ActionReply> refused;
        std::optional<PointChange> change;
        int n = -1;
        RewardSlots before;
        std::int32_t clicksBefore = 0;
        std::int32_t pointsBefore = 0;
        const auto apply = [&] {
            refused.reset();
            change.reset();
            // The last moment before anything changes: a caller that gave up meanwhile
            // (a box or our commit lock kept it waiting) will say nothing was done.
            if (command.callerWaiting && !command.callerWaiting()) {
                refused = failure(ExitFailed, "the caller stopped waiting; nothing was done");
                return;
            }
            // Looked up again on each run, since another process may have renamed or moved the
            // action before the commit read the file.
            n = FindAction(slots, command.action);
            if (n < 0) {
                refused =
                    failure(ExitUsage, Tr("登録されていないアクションです: ") + command.action);
                return;
            }
            // Serves the decision only; the change below works on the slot itself.
            const RewardSlot gated = gateView(slots[n], n, now, notes);
            const auto why = whyNot(count, gated, m_session.paused(n), now, settings.dayStartHour);
            if (why) {
                refused = failure(ExitNotNow, *why);
                return;
            }
            // Taken after the last refusal and right before the change, for the rollback. Of the
            // settings only these two totals are put back, so if counting or undoing ever changes
            // another one, it must be kept here too.
            before = slots;
            clicksBefore = settings.allClickCount;
            pointsBefore = settings.allPointCount;
            change = (count ? CountSlot : UndoSlot)(slots, settings, n, stamp);
            m_session.willAppendHistory(stamp, change->oldPoint, change->newPoint, slots[n].name,
                                        change->goalReached ? slots[n].goalMessage : "");
        };
        std::vector<CopyMerge> merges;
        try {
            m_session.commitOrThrow(apply, merges);
        } catch (const std::exception& e) {
            if (change && m_session.lastCommitJournaled()) {
                // In this machine's journal already: the next save or merge brings it into
                // the file, so memory keeps it and the caller must look before trying again.
                ActionReply maybe = failure(
                    ExitMaybeDone, std::string("the change is in this machine's journal, but ") +
                                       e.what() + "; it is saved with the next change");
                maybe.err = notesText(notes) + maybe.err;
                maybe.merges = std::move(merges);
                return maybe;
            }
            // `change` is set only when the decision went through, so after an earlier failure
            // there is nothing to put back. Otherwise memory must drop the change, or the next
            // save would store a count that the caller was told had failed.
            if (change) {
                slots = before;
                settings.allClickCount = clicksBefore;
                settings.allPointCount = pointsBefore;
                m_session.forgetUnsavedChange();
            }
            ActionReply failed = failure(ExitFailed, e.what());
            failed.err = notesText(notes) + failed.err;
            failed.merges = std::move(merges);
            return failed;
        }
        if (refused) {
            // The notes on unreadable stamps come before the refusal, as they may explain it.
            refused->err = notesText(notes) + refused->err;
            refused->merges = std::move(merges);
            return *refused;
        }
        const RewardSlot& slot = slots[n];
        ActionReply reply;
        reply.merges = std::move(merges);
        // Each way through `apply` sets either `refused` or `change`, so with no refusal the
        // change is there and `n` is a valid index.
        reply.change = *change;
        reply.err = notesText(notes);
        try {
            if (const std::exception_ptr failure = historyLineOfTheCommit(
                    stamp, change->oldPoint, change->newPoint, slot.name,
                    change->goalReached ? slot.goalMessage : std::string())) {
                std::rethrow_exception(failure);
            }
        } catch (const std::exception& e) {
            // The change is on file already; only its history line is missing. Not a
            // failure: a script that tried again would count twice.
            reply.exitCode = ExitMaybeDone;
            reply.err += "plaudex: " +
                         TrFormat("「%s」の変更は保存しましたが、履歴に書き込めませんでした: %s",
                                  {slot.name, e.what()}) +
                         "\n";
        }
        // For example "Tea: 3 => 4 / 10": points before, points after and the goal.
        reply.out = slot.name + ": " + std::to_string(change->oldPoint) + " => " +
                    std::to_string(change->newPoint) + " / " + std::to_string(slot.goal) + "\n";
        if (change->goalReached) {
            reply.out +=
                (slot.goalMessage.empty() ? std::string(Tr(StockGoalMessage)) : slot.goalMessage) +
                "\n";
            reply.goalSlot = n;
        }
        return reply;
    } catch (const std::exception& e) {
        // A file that cannot be read.
        return failure(ExitFailed, e.what());
    }
}
