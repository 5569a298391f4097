// The command table is the contract the front end is written against: every
// command's name, thread class, whether it acts on the calling window, and
// the names, types and reading order of its arguments. The table below is
// that contract, written out; the dispatcher's table must match it row by row.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "core/dispatcher.h"

namespace orlix {

// Prints thread classes readably when the thread_class comparisons below fail.
void PrintTo(ThreadClass thread_class, std::ostream* out) {
    switch (thread_class) {
    case ThreadClass::Ui: *out << "UI"; return;
    case ThreadClass::Task: *out << "task"; return;
    case ThreadClass::TaskPool: *out << "task + pool"; return;
    }
}

namespace {

using json = nlohmann::json;

enum class ArgType { String, U32, Bool, OptionalString, OptionalU32, OptionalI64 };

struct Arg {
    std::string_view name;
    ArgType type;
};

// One expected command: its name, the thread class it must run on, whether it acts on the calling
// window, and its arguments in reading order.
struct ContractRow {
    std::string_view name;
    ThreadClass thread_class;
    bool calling_window;
    std::vector<Arg> args;
};

// Short aliases keep each contract row compact.
constexpr auto Ui = ThreadClass::Ui;
constexpr auto Task = ThreadClass::Task;
constexpr auto Pool = ThreadClass::TaskPool;
constexpr bool Window = true;
constexpr bool NoWindow = false;
using enum ArgType;

// Built once on first call and kept for the whole run, so the ContractRow pointers the tests store
// stay valid.
const std::vector<ContractRow>& contract() {
    static const std::vector<ContractRow> rows = {
        {"check_accessibility_permission", Ui, NoWindow, {}},
        {"check_screen_recording_permission", Ui, NoWindow, {}},
        {"request_accessibility_permission", Ui, NoWindow, {}},
        {"request_screen_recording_permission", Ui, NoWindow, {}},
        {"record_violation", Ui, NoWindow, {{"kind", String}, {"message", String}, {"detail", OptionalString}}},
        {"get_strike_count", Ui, NoWindow, {}},
        {"get_violations", Ui, NoWindow, {}},
        {"clear_violations", Ui, NoWindow, {}},
        {"notify_check_completed", Ui, NoWindow, {}},
        {"is_monitor_alive", Ui, NoWindow, {}},
        {"save_webcam_snapshot", Ui, NoWindow, {{"dataBase64", String}}},
        {"create_exam_webview", Task, Window, {{"examUrl", String}}},
        {"create_exam_overlay", Task, Window, {{"maxStrikes", U32}}},
        {"navigate_exam_webview", Ui, NoWindow, {{"url", String}}},
        {"eval_exam_webview", Ui, NoWindow, {{"js", String}}},
        {"destroy_exam_webview", Ui, NoWindow, {}},
        {"destroy_exam_overlay", Ui, NoWindow, {}},
        {"update_overlay",
         Ui,
         NoWindow,
         {{"strikes", U32},
          {"maxStrikes", U32},
          {"lastViolation", OptionalString},
          {"checksRun", OptionalU32},
          {"lastCheckAt", OptionalI64},
          {"closeAppNotice", OptionalString}}},
        {"request_end_exam", Ui, NoWindow, {}},
        {"check_remote_sessions", Pool, NoWindow, {}},
        {"check_remote_tools", Pool, NoWindow, {}},
        {"check_screen_readers", Pool, NoWindow, {}},
        {"check_tooling_intact", Pool, NoWindow, {}},
        {"check_is_frontmost", Ui, NoWindow, {}},
        {"check_is_vm", Pool, NoWindow, {}},
        {"check_hypervisor_vms", Pool, NoWindow, {}},
        {"disable_hypervisor", Pool, NoWindow, {}},
        {"restore_hypervisor", Pool, NoWindow, {}},
        {"enforce_hypervisor_off", Pool, NoWindow, {}},
        {"check_external_displays", Ui, Window, {}},
        {"check_virtual_camera", Pool, NoWindow, {}},
        {"check_unauthorized_usb", Pool, NoWindow, {}},
        {"block_unauthorized_usb", Pool, NoWindow, {}},
        {"disable_bluetooth", Pool, NoWindow, {}},
        {"restore_bluetooth", Pool, NoWindow, {}},
        {"enforce_bluetooth_off", Pool, NoWindow, {}},
        {"disable_clipboard_history", Ui, NoWindow, {}},
        {"restore_clipboard_history", Ui, NoWindow, {}},
        {"clear_clipboard_history", Pool, NoWindow, {}},
        {"enforce_clipboard_history_off", Pool, NoWindow, {}},
        {"disable_notifications", Ui, NoWindow, {}},
        {"restore_notifications", Ui, NoWindow, {}},
        {"open_privacy_settings", Ui, NoWindow, {{"pane", String}}},
        {"enter_kiosk_mode", Task, Window, {}},
        {"exit_kiosk_mode", Task, Window, {}},
        {"block_winv", Ui, NoWindow, {}},
        {"unblock_winv", Ui, NoWindow, {}},
        {"force_focus", Ui, Window, {}},
        {"set_content_protection", Ui, Window, {{"enabled", Bool}}},
        {"check_integrity", Ui, NoWindow, {}},
        {"list_running_apps", Pool, NoWindow, {}},
        {"check_background_apps", Pool, NoWindow, {}},
        {"check_blocked_services", Pool, NoWindow, {}},
        {"close_app", Pool, NoWindow, {{"name", String}, {"pid", U32}}},
        {"close_service", Pool, NoWindow, {{"name", String}}},
        // Uses the calling web view for its cookies, not the calling window.
        {"poll_device_auth", Task, NoWindow, {{"url", String}, {"trustConfigUrl", String}}},
        {"compute_whitelist_hashes", Pool, NoWindow, {}},
    };
    return rows;
}

// What each type accepts and refuses. "absent" is modelled by std::nullopt.
struct Probe {
    std::optional<json> value;  // none: the key is left out
    // Whether binding must succeed with this value in place.
    bool accepted;
};

// Lists valid values first for each type, because valid_value takes the front probe. For example,
// U32 accepts 0 and 4294967295 but refuses 4294967296, -1, 1.5 and "1". Optional types accept
// absent and null, which the required types refuse.
std::vector<Probe> probes(ArgType type) {
    const std::optional<json> absent;
    switch (type) {
    case String:
        return {{json("x"), true}, {json(""), true}, {absent, false}, {json(nullptr), false},
                {json(5), false},  {json(true), false}};
    case U32:
        return {{json(0), true},       {json(4294967295u), true}, {absent, false},     {json(nullptr), false},
                {json(-1), false},     {json(4294967296u), false}, {json(1.5), false}, {json("1"), false}};
    case Bool:
        return {{json(true), true}, {json(false), true}, {absent, false}, {json(1), false}, {json("true"), false}};
    case OptionalString:
        return {{json("x"), true}, {absent, true}, {json(nullptr), true}, {json(5), false}};
    case OptionalU32:
        return {{json(7), true}, {absent, true}, {json(nullptr), true}, {json(-1), false}, {json(4294967296u), false}};
    case OptionalI64:
        return {{json(-5), true},         {json(5000000000LL), true}, {absent, true},
                {json(nullptr), true},    {json(1.5), false},         {json("1"), false}};
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// Every type's first probe is present and accepted, so the dereference is valid.
json valid_value(ArgType type) { return *probes(type).front().value; }

// A value every type refuses.
const json kRefusedByAll = json::array({1});

// Builds the table from build_command_table into a real Dispatcher, so the tests inspect the rows
// that dispatch uses.
class CommandTableContract : public testing::Test {
protected:
    // Executors that drop every job, so no command body can run during the tests.
    struct NoExecutors : Executors {
        void run_task(std::function<void()>) override {}
        void run_blocking(std::function<void()>) override {}
    } executors;
    CommandEnv env;
    Dispatcher dispatcher{build_command_table(env), executors};

    // Reads the row's arguments as the dispatcher would; the body never runs.
    Result<Job> bind(const CommandRow& row, const json& args) {
        ArgReader reader(row.name, args);
        // A fixed caller is enough; bind returns either the job or the first argument error.
        return row.bind(reader, Caller{"main", "main"});
    }

    // The prefix every ArgReader error starts with, e.g. "invalid args `pid` for command
    // `close_app`: ".
    static std::string argument_error_prefix(std::string_view arg, std::string_view command) {
        return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) + "`: ";
    }
};

TEST_F(CommandTableContract, HasExactlyTheRowsOfTheContract) {
    std::map<std::string_view, const ContractRow*> expected;
    // A duplicate name in the contract itself fails here, since emplace reports false for an
    // existing key.
    for (const auto& row : contract()) ASSERT_TRUE(expected.emplace(row.name, &row).second) << row.name;
    // Catches contract rows lost or added by mistake; it must change together with the table.
    ASSERT_EQ(expected.size(), 57u);

    std::map<std::string_view, int> seen;
    // Checks the other direction: each dispatcher row must be in the contract. Counting names
    // catches duplicates that find would hide by returning only one.
    for (const auto& row : dispatcher.rows()) {
        EXPECT_TRUE(expected.contains(row.name)) << "a command the contract does not have: " << row.name;
        ++seen[row.name];
    }
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    // Each contract name must be found by lookup, not just be present in the row list.
    for (const auto& row : contract()) EXPECT_NE(dispatcher.find(row.name), nullptr) << "missing: " << row.name;
    // No command has a name of these lengths, so a lookup of one compares nothing.
    for (const auto& row : dispatcher.rows())
        for (std::size_t length : {26u, 27u, 28u, 31u, 34u}) EXPECT_NE(row.name.size(), length) << row.name;
}

TEST_F(CommandTableContract, EachRowHasItsThreadClassAndCallingWindow) {
    for (const auto& expected : contract()) {
        const CommandRow* row = dispatcher.find(expected.name);
        ASSERT_NE(row, nullptr) << expected.name;
        // A mismatch is printed with the PrintTo above.
        EXPECT_EQ(row->thread_class, expected.thread_class) << expected.name;
        EXPECT_EQ(row->uses_calling_window, expected.calling_window) << expected.name;
    }
}

TEST_F(CommandTableContract, EachRowReadsItsArgumentsByNameTypeAndOrder) {
    for (const auto& expected : contract()) {
        SCOPED_TRACE(std::string(expected.name));
        const CommandRow* row = dispatcher.find(expected.name);
        ASSERT_NE(row, nullptr);

        json all_valid = json::object();
        // Starts from an object where every argument is valid, so any failure below comes from the
        // single value a probe changes.
        for (const auto& arg : expected.args) all_valid[std::string(arg.name)] = valid_value(arg.type);
        // Keys a command does not read are ignored.
        all_valid["notAnArgument"] = kRefusedByAll;
        // Binding must succeed even with the extra key present.
        const auto bound = bind(*row, all_valid);
        EXPECT_TRUE(bound.ok()) << bound.error();

        for (std::size_t i = 0; i < expected.args.size(); ++i) {
            const Arg& arg = expected.args[i];
            SCOPED_TRACE(std::string(arg.name));

            // Each type accepts and refuses its own values, named in its error.
            for (const auto& probe : probes(arg.type)) {
                // A fresh copy per probe keeps the other arguments valid.
                json args = all_valid;
                // An absent probe removes the key instead of setting it.
                if (probe.value)
                    args[std::string(arg.name)] = *probe.value;
                else
                    args.erase(std::string(arg.name));
                const auto outcome = bind(*row, args);
                EXPECT_EQ(outcome.ok(), probe.accepted) << "value " << (probe.value ? probe.value->dump() : "absent");
                if (!outcome.ok()) {
                    // A refusal must name this argument and this command, showing the error came
                    // from this key.
                    EXPECT_TRUE(outcome.error().starts_with(argument_error_prefix(arg.name, expected.name)))
                        << outcome.error();
                }
            }

            // Read in table order: with this and every later argument wrong,
            // the error names this one.
            json args = all_valid;
            // Argument i and every later one get a refused value. If the row read a later argument
            // first, its error would name that one instead. For example, with close_app and i = 0,
            // both name and pid are wrong and the error must name name.
            for (std::size_t later = i; later < expected.args.size(); ++later)
                args[std::string(expected.args[later].name)] = kRefusedByAll;
            const auto outcome = bind(*row, args);
            // At least argument i is wrong, so binding must fail.
            ASSERT_FALSE(outcome.ok());
            EXPECT_TRUE(outcome.error().starts_with(argument_error_prefix(arg.name, expected.name))) << outcome.error();
        }
    }
}

}  // namespace
}  // namespace orlix
