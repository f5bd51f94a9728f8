/*
 * Drives the tray program inside the test process, on a headless backend, a clock the test sets
 * and folders of the test's own. The constructor puts these in place and makes the application
 * object; start() then builds the program and copies out its form's controls. Menu steps queue
 * their choices first and then press the tray icon, which takes them. newProcess(), restart() and
 * kill() end one process and begin another, dropping the program before the application object.
 * Requests reach the program through its controller or, before start(), through the door.
 */
#include "behaviour/program_fixture.h"

#include <filesystem>
#include <sstream>
#include <stdlib.h>

#include "main/command_line.h"
#include "model/settings.h"
#include "model/slots.h"
#include "os/app_files.h"
#include "os/exe_path.h"
#include "os/file_io.h"
#include "ui/tray_program.h"

namespace {

// The XDG folders matter only where the program uses them; Windows keeps everything
// beside the exe.
void setFolder(const char* name, const std::string& value) {
#ifdef _WIN32
    // An empty value removes the variable here, as the unsetenv() branch does elsewhere.
    _putenv_s(name, value.c_str());
#else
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

// Looks in both menus. A missing name fails the test but does not stop it, so callers get nullptr
// and go on.
TMenuItem* findItem(TrayProgram& program, const std::string& name) {
    for (TPopupMenu* menu : {&program.menus().countMenu, &program.menus().manageMenu}) {
        if (TMenuItem* item = menu->items().find(name)) {
            return item;
        }
    }
    ADD_FAILURE() << "no menu item " << name;
    return nullptr;
}

}  // namespace

// The pointer leads into this view's own items and dies with the view; an unnamed result of
// lastMenu() lasts only to the end of its statement.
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
    installClock(&clock);
    // Made once per test and kept across newProcess(), so a request can be handed to it before a
    // program starts.
    m_door = std::make_unique<RequestDoor>();
    newProcess();
}

ProgramTest::~ProgramTest() {
    // The program goes first, while the clock and the test's folders are still in place for
    // whatever its destructors do; the process-wide settings are put back after that.
    dropProgram();
    m_app.reset();
    g_iniCommitHookForTesting = nullptr;
    installClock(nullptr);
    SetExecutablePathForTesting("");
    setFolder("XDG_CONFIG_HOME", "");
    setFolder("XDG_STATE_HOME", "");
    SetLanguage(Language::Japanese);
    // front() is evaluated only when the check fails, so an empty list is never read.
    EXPECT_TRUE(backend.problems.empty()) << backend.problems.front();
}

void ProgramTest::dropProgram() {
    // These point at controls of the program about to be destroyed, so they are cleared before it
    // goes.
    form = {};
    m_program.reset();
}

void ProgramTest::speak(Language language) {
    // Chosen before anything is made, as main() does.
    SetLanguage(language);
    m_app->setTitle(Tr(ApplicationTitle));
}

void ProgramTest::start() {
    m_program = std::make_unique<TrayProgram>(CurrentAppFiles(), *m_door);
    m_program->start();
    // The controls belong to the form, and these copies hold until dropProgram(). A control added
    // to the fixture needs its line here as well, or its pointer stays unset.
    const RegistrationForm& f = m_program->form();
    form.actionLabel = f.actionLabel;
    form.nameEdit = f.nameEdit;
    form.pointsPerCountEdit = f.pointsPerCountEdit;
    form.pointsPerCountSpin = f.pointsPerCountSpin;
    form.messageLabel = f.messageLabel;
    form.goalMessageEdit = f.goalMessageEdit;
    form.goalEdit = f.goalEdit;
    form.goalSpin = f.goalSpin;
    form.cycleGroup = f.cycleGroup;
    form.noCycleRadio = f.noCycleRadio;
    form.hourlyRadio = f.hourlyRadio;
    form.dailyRadio = f.dailyRadio;
    form.weeklyRadio = f.weeklyRadio;
    form.versionMemo = f.versionMemo;
    form.countStatusGroup = f.countStatusGroup;
    form.lastCountEdit = f.lastCountEdit;
    form.pointsNowEdit = f.pointsNowEdit;
    form.cycleTypeGroup = f.cycleTypeGroup;
    form.calendarRadio = f.calendarRadio;
    form.elapsedRadio = f.elapsedRadio;
    form.goalRuleGroup = f.goalRuleGroup;
    form.atLeastRadio = f.atLeastRadio;
    form.overRadio = f.overRadio;
    form.okButton = f.okButton;
    form.deleteButton = f.deleteButton;
    form.resetButton = f.resetButton;
    form.cancelButton = f.cancelButton;
    form.reminderGroup = f.reminderGroup;
    form.reminderOffRadio = f.reminderOffRadio;
    form.reminderOnRadio = f.reminderOnRadio;
    form.reminderTimeEdit = f.reminderTimeEdit;
}

bool ProgramTest::exitProgram() {
    // Cleared first, so that true can only come from this exit; false means the program did not
    // quit.
    backend.quitRequested = false;
    choose(WM_RBUTTONDOWN, {"manageExitItem"});
    return backend.quitRequested;
}

void ProgramTest::restart() {
    if (running()) {
        ASSERT_TRUE(exitProgram());
    }
    newProcess();
    start();
}

void ProgramTest::kill() {
    // Whatever the objects' destructors might still write is taken back: a killed
    // process runs none of them.
    const bool existed = fileExists(iniPath());
    const std::string onDisk = existed ? ini() : std::string();
    dropProgram();
    if (existed) {
        writeBytes(iniPath(), onDisk);
    } else {
        // No file before means none after, even if a destructor made one. Only the INI is put
        // back; the log stays as it is.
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
    // The reset above matters: without it the new object would be built before the assignment
    // destroyed the old one.
    m_app = std::make_unique<TApplication>(backend);
    m_app->setTitle(Tr(ApplicationTitle));
}

void ProgramTest::systemClose() {
    m_app->RequestClose(TApplication::CloseSource::System);
}

bool ProgramTest::closeQuery() {
    return m_program->controller().closeQuery();
}

bool ProgramTest::running() const {
    // The program object outlives its exit until newProcess() drops it, so the session tells
    // whether it still runs.
    return m_program != nullptr && !m_program->session().closed();
}

int ProgramTest::exitCode() const {
    return m_app->exitCode();
}

void ProgramTest::placeExecutable(const std::string& path) {
    SetExecutablePathForTesting(path);
}

void ProgramTest::choose(std::intptr_t button, std::initializer_list<std::string> items) {
    for (const auto& item : items) {
        backend.menuChoices.push_back(item);
    }
    backend.pressTray(button);
}

void ProgramTest::count(int slot) {
    choose(WM_LBUTTONDOWN, {"countItem" + std::to_string(slot)});
}

void ProgramTest::openForm(int slot) {
    choose(WM_RBUTTONDOWN, {"registerItem" + std::to_string(slot)});
}

// Sends the choice straight to the form as a message with the item in LParam, past the tray press
// and the queue of choices.
void ProgramTest::hostChooses(const std::string& item) {
    TMessage message;
    message.Msg = WM_TRAYMENUCHOICE;
    message.LParam = reinterpret_cast<std::intptr_t>(findItem(*m_program, item));
    runGuarded([&] { m_program->form().Dispatch(message); });
}

bool ProgramTest::itemChecked(const std::string& item) const {
    const TMenuItem* found = findItem(*m_program, item);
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
    return viewOf(backend.menus.back());
}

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
    // The clock moves first, so work that has come due sees the new time. The step is made in one
    // jump, and runLater() is called once after it.
    clock.advance(milliseconds);
    backend.runLater();
}

void ProgramTest::setWallClock(LocalTime to) {
    clock.set(to);
    // Unlike passTime(), this announces the change and runs no waiting work itself; the callback
    // may be unset.
    if (backend.wallClockChanged) {
        backend.wallClockChanged();
    }
}

void ProgramTest::press(TButton* button) {
    runGuarded([&] { button->Click(); });
}

std::string ProgramTest::formCaption() const {
    return m_program->form().caption();
}

int ProgramTest::editedSlot() const {
    return m_program->form().editedSlot();
}

std::string ProgramTest::focusedControl() const {
    return backend.focused;
}

// Takes the first type that matches; a control of none of these types fails the test and gives an
// empty text.
std::string ProgramTest::shownText(const TControl* control) {
    if (const auto* edit = dynamic_cast<const TEdit*>(control)) {
        return edit->text();
    }
    if (const auto* box = dynamic_cast<const TGroupBox*>(control)) {
        return box->caption();
    }
    if (const auto* radio = dynamic_cast<const TRadioButton*>(control)) {
        return radio->caption();
    }
    if (const auto* button = dynamic_cast<const TButton*>(control)) {
        return button->caption();
    }
    ADD_FAILURE() << "no text on " << control->name();
    return {};
}

ProgramTest::SlotView ProgramTest::slot(int n) const {
    const RewardSlot& s = m_program->session().actions()[n];
    // Filled by position, so the order must follow the fields of SlotView.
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
        view.actionNames[n] = held->actionNames.at(n);
    }
    return view;
}

namespace {

// The callback keeps a reference, so the optional must live until the answer arrives. A second
// answer fails the test.
std::function<void(const ChannelReply&)> toReply(std::optional<ProgramTest::Reply>& into) {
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
    // Runs waiting work until the answer is there. Once runLater() finds nothing to do, the loop
    // ends and the check below fails instead of the test hanging.
    while (!reply && backend.runLater() > 0) {
    }
    EXPECT_TRUE(reply.has_value()) << "never answered";
    return reply.value_or(Reply{});
}

// Does not run waiting work: into may still be empty on return and be filled by a later
// passTime().
void ProgramTest::sendRequest(const std::string& verb, const std::string& argument,
                              std::optional<Reply>& into, CallerWaiting callerWaiting) {
    ChannelRequest request{verb, argument};
    request.callerWaiting = std::move(callerWaiting);
    m_program->controller().takeRequest(request, toReply(into));
}

void ProgramTest::sendRequestBeforeStart(const std::string& verb, const std::string& argument,
                                         std::optional<Reply>& into) {
    m_door->take({verb, argument}, toReply(into));
}

ProgramTest::Reply ProgramTest::offline(const std::string& verb, const std::string& argument) {
    CommandLine command;
    // Any verb but undo and count runs as Status, so status and status-json differ only in the
    // json flag.
    command.action = verb == "undo"    ? CommandAction::Undo
                     : verb == "count" ? CommandAction::Count
                                       : CommandAction::Status;
    command.json = verb == "status-json";
    command.target = argument;
    std::ostringstream out, err;
    const int code = RunActionCommandLine(command, out, err);
    return {code, out.str(), err.str()};
}

void ProgramTest::onCommit(void (*hook)(const std::string& tempPath)) {
    g_iniCommitHookForTesting = hook;
}

const void* ProgramTest::mainWindow() const {
    return &m_program->form();
}

void ProgramTest::runGuarded(const std::function<void()>& body) {
    m_app->invokeGuarded(body);
}
