/*
 * Drives a whole tray program inside one test process: presses, form input, requests and clock
 * changes go into the headless backend, and menus, notices, replies and slots come back as plain
 * copies. newProcess() makes only the application object; the program itself is made by
 * makeProgram() on the first start() or early request, so a test can lay out files before then.
 * The backend, the clock and the temporary folder outlast these simulated processes, while the
 * program is destroyed before the application it refers to. The constructor points process-wide
 * settings (language, paths, clock) at the test's own objects, and the destructor puts them back.
 */
#include "behaviour/program_fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdlib.h>

#include "main/command_line.h"
#include "model/settings.h"
#include "model/slots.h"
#include "os/app_files.h"
#include "os/exe_path.h"
#include "os/file_io.h"
#include "os/sync_files.h"
#include "ui/merge_teller.h"
#include "ui/program_names.h"
#include "ui/tray_program.h"

namespace {

// The XDG folders matter only where the program uses them; Windows keeps everything
// beside the exe.
void setFolder(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    // An empty value stands for "not set", which is how the destructor takes the test's folders
    // away again. On Windows, _putenv_s removes the variable itself when given an empty string.
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
#endif
}

ProgramTest::MenuView viewOf(const HeadlessBackend::ShownMenu& shown) {
    ProgramTest::MenuView view{shown.menu, shown.at, {}};
    for (const auto& item : shown.items) {
        view.items.push_back(
            {item.name, item.caption, item.depth, item.visible, item.enabled, item.checked});
    }
    return view;
}

// Looks in the count menu first, then in the management menu. An unknown name is recorded as a
// test failure but does not stop the test, so callers must still cope with nullptr.
MenuItem* findItem(TrayProgram& program, const std::string& name) {
    for (PopupMenu* menu : {&program.menus().countMenu, &program.menus().manageMenu}) {
        if (MenuItem* item = menu->items().find(name)) {
            return item;
        }
    }
    ADD_FAILURE() << "no menu item " << name;
    return nullptr;
}

}  // namespace

void ProgramTest::FormField::setChecked(bool checked) {
    const DialogControl* row = m_backend.dialogLayout().find(m_name);
    if (row && row->kind == ControlKind::Check) {
        // A click turns a check box over.
        if (this->checked() != checked) {
            // Clicks only when the state differs, since a click on a box that is already right
            // would turn it the wrong way.
            m_backend.check(m_name);
        }
        return;
    }
    if (!checked) {
        ADD_FAILURE() << m_name << ": a choice is unchecked only by another of its group";
        return;
    }
    m_backend.check(m_name);
}

// Splits at each '\n' and keeps empty lines: "a\nb" gives {"a", "b"} and "a\n" gives {"a", ""},
// because the second round starts at the end of the text and takes an empty rest. An empty text
// gives no lines at all. The text does not change in the loop, so a text that is not empty leaves
// through the break.
std::vector<std::string> ProgramTest::FormField::lines() const {
    std::vector<std::string> lines;
    const std::string text = this->text();
    std::size_t start = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The pointer leads into this view's own items. With a temporary, as in lastMenu().find(...), it
// is good only until the end of that full expression; keep the view in a variable to use it
// longer.
const ProgramTest::MenuItemView* ProgramTest::MenuView::find(const std::string& name) const {
    for (const auto& item : items) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

ProgramTest::ProgramTest() {
    SetLanguage(Language::Japanese);
    SetExecutablePathForTesting(m_dir.file("plaudex"));
    // The user's folders of the test's own, so that nothing reads or writes the real ones.
    setFolder("XDG_CONFIG_HOME", m_dir.file("config"));
    setFolder("XDG_STATE_HOME", m_dir.file("state"));
#ifdef _WIN32
    // Windows keeps the machine's own state (its name, its backups) in %LOCALAPPDATA%.
    SetMachineStateFolderForTesting(m_dir.file("state") + "\\plaudex");
#endif
    installClock(&clock);
    // The controls by their layout's names; an edit with arrows answers for both.
    const auto field = [this](const char* name) {
        // Each field is allocated on its own, so the raw pointers kept in `form` stay valid when
        // the vector grows. The fields refer to the backend and not to a program, so they go on
        // working after newProcess().
        m_fields.push_back(std::make_unique<FormField>(backend, name));
        return m_fields.back().get();
    };
    form.actionLabel = field("actionLabel");
    form.nameEdit = field("nameEdit");
    form.pointsPerCountEdit = form.pointsPerCountSpin = field("pointsPerCountEdit");
    form.messageLabel = field("messageLabel");
    form.goalMessageEdit = field("goalMessageEdit");
    form.goalEdit = form.goalSpin = field("goalEdit");
    form.cycleGroup = field("cycleGroup");
    form.noCycleRadio = field("noCycleRadio");
    form.hourlyRadio = field("hourlyRadio");
    form.dailyRadio = field("dailyRadio");
    form.weeklyRadio = field("weeklyRadio");
    form.versionMemo = field("versionMemo");
    form.countStatusGroup = field("countStatusGroup");
    form.lastCountEdit = field("lastCountEdit");
    form.pointsNowEdit = field("pointsNowEdit");
    form.cycleTypeGroup = field("cycleTypeGroup");
    form.calendarRadio = field("calendarRadio");
    form.elapsedRadio = field("elapsedRadio");
    form.goalRuleGroup = field("goalRuleGroup");
    form.atLeastRadio = field("atLeastRadio");
    form.overRadio = field("overRadio");
    form.okButton = field("okButton");
    form.deleteButton = field("deleteButton");
    form.resetButton = field("resetButton");
    form.cancelButton = field("cancelButton");
    form.reminderGroup = field("reminderGroup");
    form.reminderOffRadio = field("reminderOffRadio");
    form.reminderOnRadio = field("reminderOnRadio");
    form.reminderTimeEdit = field("reminderTimeEdit");
    // Monday comes first, and the position here is the index in reminderDayChecks: 0 is Monday, 6
    // is Sunday. The list needs a name for each element of that array.
    const char* days[] = {"reminderMondayCheck",   "reminderTuesdayCheck", "reminderWednesdayCheck",
                          "reminderThursdayCheck", "reminderFridayCheck",  "reminderSaturdayCheck",
                          "reminderSundayCheck"};
    for (std::size_t day = 0; day < form.reminderDayChecks.size(); ++day) {
        form.reminderDayChecks[day] = field(days[day]);
    }
    newProcess();
}

// The program goes first because it holds a reference to the application. The hooks and the clock
// are taken out only after both are gone, so their destructors still run against the test's clock
// and folders, and no global is left pointing at the clock member, which dies after this body.
ProgramTest::~ProgramTest() {
    dropProgram();
    m_app.reset();
    g_iniCommitHookForTesting = nullptr;
    installClock(nullptr);
    SetExecutablePathForTesting("");
    setFolder("XDG_CONFIG_HOME", "");
    setFolder("XDG_STATE_HOME", "");
#ifdef _WIN32
    SetMachineStateFolderForTesting("");
#endif
    SetLanguage(Language::Japanese);
    // Checked last, so that problems noted during the teardown count too. The streamed front() is
    // evaluated only when the check fails, hence never on an empty list.
    EXPECT_TRUE(backend.problems.empty()) << backend.problems.front();
}

void ProgramTest::dropProgram() {
    m_program.reset();
    m_started = false;
}

// Does nothing when the program exists already, so start() after sendRequestBeforeStart() starts
// the very program that took the early request.
void ProgramTest::makeProgram() {
    if (!m_program) {
        m_program = std::make_unique<TrayProgram>(*m_app, CurrentAppFiles());
    }
}

void ProgramTest::speak(Language language) {
    // Chosen before anything is made, as main() does.
    SetLanguage(language);
    // newProcess() has already set the title in the language of that moment, so it is set anew
    // here.
    m_app->setTitle(Tr(ApplicationTitle));
}

void ProgramTest::start() {
    makeProgram();
    m_started = true;
    m_program->start();
}

bool ProgramTest::exitProgram() {
    // Cleared first, so that a quit left over from an earlier process is not taken for this one.
    backend.quitRequested = false;
    choose(TrayPress::Right, {"manageExitItem"});
    return backend.quitRequested;
}

void ProgramTest::restart() {
    if (running()) {
        // A failed assertion leaves only this function, not the test that called it; no new
        // process is made then.
        ASSERT_TRUE(exitProgram());
    }
    newProcess();
    start();
}

// The file's bytes are noted before the program is destroyed and written back afterwards; a file
// that was absent before is removed again. Only the INI is treated this way, and writing it back
// renews its time stamp.
void ProgramTest::kill() {
    // Whatever the objects' destructors might still write is taken back: a killed
    // process runs none of them.
    const bool existed = fileExists(iniPath());
    const std::string onDisk = existed ? ini() : std::string();
    dropProgram();
    if (existed) {
        writeBytes(iniPath(), onDisk);
    } else {
        std::filesystem::remove(iniPath());
    }
    newProcess();
}

void ProgramTest::crashAndRestart() {
    kill();
    start();
}

void ProgramTest::newProcess() {
    dropProgram();
    // A new process starts with a fresh application object.
    m_app.reset();
    // The old object is reset beforehand because a plain assignment would construct the new one
    // while the old one still lived on the same backend.
    m_app = std::make_unique<Application>(backend);
    m_app->setTitle(Tr(ApplicationTitle));
}

void ProgramTest::systemClose() {
    m_app->requestClose(Application::CloseSource::System);
}

bool ProgramTest::closeQuery() {
    m_program->close();
    return true;
}

// Asks the session and not m_started: after an exit the program object still exists, but its
// session is closed.
bool ProgramTest::running() const {
    return m_program != nullptr && !m_program->session().closed();
}

int ProgramTest::exitCode() const {
    return m_app->exitCode();
}

// makeProgram() asks for the program's files once per program, so call this before start().
// iniPath() and logPath() keep naming the test's own folder whatever is set here.
void ProgramTest::placeExecutable(const std::string& path) {
    SetExecutablePathForTesting(path);
}

void ProgramTest::choose(TrayPress press, std::initializer_list<std::string> items) {
    // The choices are queued before the press, so that they are ready when the menu opens. They
    // are appended to whatever is still waiting there.
    for (const auto& item : items) {
        backend.menuChoices.push_back(item);
    }
    backend.pressTray(press);
}

void ProgramTest::count(int slot) {
    choose(TrayPress::Left, {"countItem" + std::to_string(slot)});
}

void ProgramTest::openForm(int slot) {
    choose(TrayPress::Right, {"registerItem" + std::to_string(slot)});
}

void ProgramTest::hostChooses(const std::string& item) {
    if (MenuItem* found = findItem(*m_program, item)) {
        backend.hostChooses(*found);
    }
}

bool ProgramTest::itemChecked(const std::string& item) const {
    const MenuItem* found = findItem(*m_program, item);
    return found != nullptr && found->checked();
}

std::vector<ProgramTest::MenuView> ProgramTest::menus() const {
    std::vector<MenuView> views;
    for (const auto& shown : backend.menus) {
        views.push_back(viewOf(shown));
    }
    return views;
}

ProgramTest::MenuView ProgramTest::lastMenu() const {
    // At least one menu must have been shown, since back() on an empty list is undefined.
    return viewOf(backend.menus.back());
}

// Leaves the cycle, goal rule and reminder controls untouched, so those go to OK as the form
// showed them.
void ProgramTest::registerSlot(int slot, const std::string& name, int point, int goal,
                               const std::string& message) {
    openForm(slot);
    form.nameEdit->setText(name);
    form.pointsPerCountSpin->setPosition(point);
    form.goalSpin->setPosition(goal);
    form.goalMessageEdit->setText(message);
    press(form.okButton);
}

void ProgramTest::setReminder(int slot, const std::string& time) {
    openForm(slot);
    if (time.empty()) {
        form.reminderOffRadio->setChecked(true);
    } else {
        form.reminderOnRadio->setChecked(true);
        form.reminderTimeEdit->setText(time);
    }
    press(form.okButton);
}

void ProgramTest::passTime(std::int64_t milliseconds) {
    // The clock moves the whole way before any timer fires. With 60000, a handler due after 1000
    // ms already reads the time a full minute on.
    clock.advance(milliseconds);
    backend.advance(milliseconds);
}

void ProgramTest::waitOnTheLoop(std::int64_t milliseconds) {
    backend.advance(milliseconds);
}

void ProgramTest::setWallClock(LocalTime to) {
    clock.set(to);
    // The callback may be unset while nothing listens for clock changes; calling an empty one
    // would fail.
    if (backend.wallClockChanged) {
        backend.wallClockChanged();
    }
}

void ProgramTest::press(FormField* button) {
    // The button is looked up in the form's layout by name, and the layout row supplies the value
    // the backend presses. A name that is missing or belongs to another kind of control fails the
    // test without a click.
    const DialogControl* row = backend.dialogLayout().find(button->name());
    if (!row || row->kind != ControlKind::Button) {
        ADD_FAILURE() << button->name() << " is no button";
        return;
    }
    backend.pressButton(row->button);
}

std::string ProgramTest::formCaption() const {
    return backend.dialogTitle();
}

int ProgramTest::editedSlot() const {
    return m_program->form().editedSlot();
}

std::string ProgramTest::focusedControl() const {
    return backend.focused;
}

std::string ProgramTest::shownText(const FormField* control) {
    return control->text();
}

ProgramTest::SlotView ProgramTest::slot(int n) const {
    const RewardSlot& s = m_program->session().actions()[n];
    // Filled by position, so the order must follow SlotView's members: pointsPerCount lands in
    // `point` and points in `nowPoint`. Swapping two of the same type would still compile.
    return {s.name,          s.registeredAt, s.goalMessage,  s.pointsPerCount,
            s.goal,          s.points,       s.lastCountAt,  s.cycleHours,
            s.calendarCycle, s.goalAtLeast,  s.registered(), s.remindAt};
}

ProgramTest::SettingsView ProgramTest::settings() const {
    SettingsView view;
    const Settings* held = &m_program->session().settings();
    view.exeCounter = held->startCount;
    view.allClickCounter = held->allClickCount;
    view.allPointCounter = held->allPointCount;
    view.showCountStatus = held->showCountStatus;
    view.clickHistory = held->clickHistory;
    for (int n = 0; n < SlotCount; ++n) {
        // The view has room for ten names, so SlotCount must not grow beyond that without widening
        // the array.
        view.actionNames[n] = held->actionNames.at(n);
    }
    return view;
}

namespace {

std::function<void(const ChannelReply&)> toReply(std::optional<ProgramTest::Reply>& into) {
    // Holds a reference to the caller's optional, which therefore has to live until the answer
    // comes. A second answer fails the test.
    return [&into](const ChannelReply& r) {
        EXPECT_FALSE(into.has_value()) << "answered twice";
        into = ProgramTest::Reply{r.exitCode, r.out, r.err};
    };
}

}  // namespace

ProgramTest::Reply ProgramTest::request(const std::string& verb, const std::string& argument,
                                        CallerWaiting callerWaiting) {
    std::optional<Reply> reply;
    sendRequest(verb, argument, reply, std::move(callerWaiting));
    // Stops at the answer or when the loop has nothing left to run, so a request that is never
    // answered ends as a failure and a Reply with exit code -1 instead of hanging.
    while (!reply && backend.runLater() > 0) {
    }
    EXPECT_TRUE(reply.has_value()) << "never answered";
    return reply.value_or(Reply{});
}

void ProgramTest::sendRequest(const std::string& verb, const std::string& argument,
                              std::optional<Reply>& into, CallerWaiting callerWaiting) {
    const std::optional<Verb> known = VerbOfWire(verb);
    ASSERT_TRUE(known) << verb;
    ChannelRequest request{*known, argument};
    request.callerWaiting = std::move(callerWaiting);
    backend.deliverRequest(request, toReply(into));
}

void ProgramTest::sendRequestBeforeStart(const std::string& verb, const std::string& argument,
                                         std::optional<Reply>& into) {
    ASSERT_FALSE(m_started) << "the program has started already";
    // Made but not started: the request needs a program to reach, and m_started stays false until
    // start().
    makeProgram();
    sendRequest(verb, argument, into);
}

ProgramTest::Reply ProgramTest::offline(const std::string& verb, const std::string& argument) {
    CommandLine command;
    command.action = CommandAction::Ask;
    // An unknown verb becomes Status here, whereas sendRequest() fails the test for one.
    command.verb = VerbOfWire(verb).value_or(Verb::Status);
    command.target = argument;
    std::ostringstream out, err;
    const int code = RunActionCommandLine(command, out, err);
    return {code, out.str(), err.str()};
}

int ProgramTest::timesShown(int id) const {
    return static_cast<int>(std::count_if(backend.shownNotices.begin(), backend.shownNotices.end(),
                                          [id](const Notice& n) { return n.id == id; }));
}

bool ProgramTest::noticeOpen(int id) const {
    return std::any_of(backend.openNotices.begin(), backend.openNotices.end(),
                       [id](const Notice& n) { return n.id == id; });
}

std::vector<Notice> ProgramTest::mergeNotices() const {
    std::vector<Notice> told;
    for (const Notice& notice : backend.shownNotices) {
        if (IsMergeNotice(notice.id)) {
            told.push_back(notice);
        }
    }
    return told;
}

void ProgramTest::onCommit(void (*hook)(const std::string& tempPath)) {
    // A plain function pointer, so a hook cannot capture anything and has to keep its counts in
    // globals. Setting one replaces the one before, and the destructor clears it.
    g_iniCommitHookForTesting = hook;
}

void ProgramTest::waitForBackgroundWork() {
    // The list itself is not used; only the wait matters. Without a program there is nothing to
    // wait for.
    if (m_program) {
        // A look at the backups waits for the one being made.
        m_program->session().backups().list();
    }
}

void ProgramTest::runGuarded(const std::function<void()>& body) {
    m_app->guarded(body);
}
