/*
 * Builds the table of application commands. Each row has a name, the thread class that runs it,
 * whether it reads the calling window's label, and a binder. A binder reads and checks the page's
 * arguments and returns either the argument error or a Job. A Job is a closure over the parsed
 * values that later produces the Outcome, so a bad argument is rejected before any work is done.
 * Commands that need windows go through with_host, which answers "not available" when env.host is
 * null. Many binders capture env by reference, so env must outlive the table.
 */
#include "command_table.h"

#include <QGuiApplication>
#include <thread>

#include "checks/display_probes.h"
#include "checks/hypervisor_controls.h"
#include "checks/peripheral_probes.h"
#include "checks/session_probes.h"
#include "checks/system_switches_bluetooth.h"
#include "checks/system_switches_clipboard.h"
#include "checks/system_switches_registry.h"
#include "checks/system_switches_settings.h"
#include "checks/vm_probe.h"
#include "exam_webviews.h"
#include "host.h"
#include "inventory/background_app_scan.h"
#include "inventory/close_app.h"
#include "inventory/close_service.h"
#include "inventory/effective_trust_config.h"
#include "inventory/integrity.h"
#include "inventory/running_app_scan.h"
#include "inventory/service_scan.h"
#include "inventory/whitelist_hashes.h"
#include "kiosk/keyboard_guard.h"
#include "kiosk_window_qt.h"
#include "platform/platform.h"
#include "session/check_heartbeat.h"
#include "session/snapshot_writer.h"
#include "session/violation_store.h"

#include "cookie_injection.h"
#include "signin/device_auth.h"
#include "signin/trust_config_state.h"

namespace orlix {
namespace {

using json = ResultJson;

// Reads one argument into `var`, answering the argument error when it fails.
#define ORLIX_READ_ARG(var, read)            \
    auto var = (read);                       \
    if (!var) return Error{var.error()};

// Ignores the arguments and the caller. Every bind returns a copy of the same job, so the job may
// run many times.
Binder no_args(Job job) {
    return [job = std::move(job)](const ArgReader&, const Caller&) -> Result<Job> { return job; };
}

// The value is copied into each outcome; here it serves the permission commands that always answer
// "granted".
Job constant(json value) {
    return [value = std::move(value)]() -> Outcome { return value; };
}

// A session store's answer as the page receives it.
template <class T>
Outcome answer(Result<T> result) {
    // A failure becomes the page's rejection, and a success its JSON form; the Status overload
    // below answers null on success.
    if (!result) return Error{result.error()};
    return json(std::move(*result));
}
// A scan's list, or the reason it could not look.
Outcome app_entries_answer(const Result<std::vector<AppEntry>>& scan) {
    if (!scan) return Error{scan.error()};
    return app_entries_json(*scan);
}
Outcome answer(Status status) {
    if (!status) return Error{status.error()};
    return json(nullptr);
}

// A body that needs the host; without one (routing-only tests) the command
// is not available.
template <class Body>
Result<Job> with_host(CommandEnv& env, std::string_view name, Body body) {
    // env.host is checked when the job runs, not when it is bound. name is kept as a string_view,
    // and every caller passes a string literal, so it outlives the job.
    return Job([&env, name, body = std::move(body)]() -> Outcome {
        if (!env.host) return not_available(name);
        return body(*env.host);
    });
}

CommandRow row(std::string_view name, ThreadClass thread_class, Binder bind, bool uses_calling_window = false) {
    return CommandRow{name, thread_class, uses_calling_window, std::move(bind)};
}

// Short aliases keep each row compact; CallingWindow marks rows whose binder reads
// caller.window_label.
constexpr auto Ui = ThreadClass::Ui;
constexpr auto Task = ThreadClass::Task;
constexpr auto Pool = ThreadClass::TaskPool;
constexpr bool CallingWindow = true;

}  // namespace

Error not_available(std::string_view command) {
    std::string text = "command ";
    text.append(command).append(" is not available in this build");
    return Error{text};
}

std::vector<CommandRow> build_command_table(CommandEnv& env) {
    std::vector<CommandRow> rows;
    // 57 is the number of rows pushed below. A row added without raising it only costs a
    // reallocation.
    rows.reserve(57);

    // On this system the permissions are always granted and never asked for.
    for (auto name : {"check_accessibility_permission", "check_screen_recording_permission",
                      "request_accessibility_permission", "request_screen_recording_permission"})
        rows.push_back(row(name, Ui, no_args(constant("granted"))));

    // Violation store, heartbeat and snapshots.
    rows.push_back(row("record_violation", Ui, [](const ArgReader& args, const Caller&) -> Result<Job> {
        // All three arguments are read before the job is built, so a missing kind or message
        // rejects the call without touching the store; detail may be absent.
        ORLIX_READ_ARG(kind, args.string("kind"));
        ORLIX_READ_ARG(message, args.string("message"));
        ORLIX_READ_ARG(detail, args.optional_string("detail"));
        return Job([kind = std::move(*kind), message = std::move(*message), detail = std::move(*detail)]() -> Outcome {
            return answer(session::VIOLATIONS.record(kind, message, detail));
        });
    }));
    rows.push_back(row("get_strike_count", Ui, no_args([]() -> Outcome {
        return answer(session::VIOLATIONS.count());
    })));
    rows.push_back(row("get_violations", Ui, no_args([]() -> Outcome {
        auto records = session::VIOLATIONS.records();
        if (!records) return Error{records.error()};
        // Encoded after the store is released.
        return json(session::to_json(*records));
    })));
    rows.push_back(row("clear_violations", Ui, no_args([]() -> Outcome {
        return answer(session::VIOLATIONS.clear());
    })));
    rows.push_back(row("notify_check_completed", Ui, no_args([]() -> Outcome {
        return answer(session::LAST_CHECK_COMPLETED.notify_check_completed());
    })));
    rows.push_back(row("is_monitor_alive", Ui, no_args([]() -> Outcome {
        return answer(session::LAST_CHECK_COMPLETED.is_monitor_alive());
    })));
    rows.push_back(row("save_webcam_snapshot", Ui, [&env](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(data, args.string("dataBase64"));
        return Job([&env, data = std::move(*data)]() -> Outcome {
            // roaming_app_data is checked when the job runs. The page's base64 text is passed on
            // as is, with the current wall clock, to a folder under the roaming application data.
            if (!env.roaming_app_data) return not_available("save_webcam_snapshot");
            return answer(session::save_webcam_snapshot(session::app_data_folder(env.roaming_app_data()), data,
                                                        session::system_wall_clock()));
        });
    }));

    // Exam web views and the overlay channel.
    rows.push_back(row(
        "create_exam_webview", Task,
        [&env](const ArgReader& args, const Caller& caller) -> Result<Job> {
            ORLIX_READ_ARG(url, args.string("examUrl"));
            return with_host(env, "create_exam_webview",
                             [window = caller.window_label, url = std::move(*url)](Host& host) {
                                 return create_exam_webview(host, window, url);
                             });
        },
        CallingWindow));
    rows.push_back(row(
        "create_exam_overlay", Task,
        [&env](const ArgReader& args, const Caller& caller) -> Result<Job> {
            ORLIX_READ_ARG(max_strikes, args.u32("maxStrikes"));
            return with_host(env, "create_exam_overlay", [window = caller.window_label, max = *max_strikes](Host& host) {
                return create_exam_overlay(host, window, max);
            });
        },
        CallingWindow));
    rows.push_back(row("navigate_exam_webview", Ui, [&env](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(url, args.string("url"));
        return with_host(env, "navigate_exam_webview",
                         [url = std::move(*url)](Host& host) { return navigate_exam_webview(host, url); });
    }));
    rows.push_back(row("eval_exam_webview", Ui, [&env](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(js, args.string("js"));
        return with_host(env, "eval_exam_webview",
                         [js = std::move(*js)](Host& host) { return eval_exam_webview(host, js); });
    }));
    rows.push_back(row("destroy_exam_webview", Ui, [&env](const ArgReader&, const Caller&) -> Result<Job> {
        return with_host(env, "destroy_exam_webview", [](Host& host) { return destroy_exam_webview(host); });
    }));
    rows.push_back(row("destroy_exam_overlay", Ui, [&env](const ArgReader&, const Caller&) -> Result<Job> {
        return with_host(env, "destroy_exam_overlay", [](Host& host) { return destroy_exam_overlay(host); });
    }));
    rows.push_back(row("update_overlay", Ui, [&env](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(strikes, args.u32("strikes"));
        ORLIX_READ_ARG(max_strikes, args.u32("maxStrikes"));
        ORLIX_READ_ARG(last_violation, args.optional_string("lastViolation"));
        ORLIX_READ_ARG(checks_run, args.optional_u32("checksRun"));
        ORLIX_READ_ARG(last_check_at, args.optional_i64("lastCheckAt"));
        ORLIX_READ_ARG(close_app_notice, args.optional_string("closeAppNotice"));
        // All six fields are parsed before the host check, so a bad argument is reported even
        // without a host. Absent optional fields are passed on as absent.
        session::OverlayUpdate update{*strikes,       *max_strikes,    std::move(*last_violation),
                                      *checks_run,    *last_check_at, std::move(*close_app_notice)};
        return with_host(env, "update_overlay",
                         [update = std::move(update)](Host& host) { return update_overlay(host, update); });
    }));
    rows.push_back(row("request_end_exam", Ui, [&env](const ArgReader&, const Caller&) -> Result<Job> {
        return with_host(env, "request_end_exam", [](Host& host) { return request_end_exam(host); });
    }));

    // Session, remote-tool, screen-reader, foreground and tooling probes.
    rows.push_back(row("check_remote_sessions", Pool, no_args([]() -> Outcome {
        // These probes' results turn straight into JSON with no error branch; answer() is used
        // below where a probe returns a Result or Status.
        return json(checks::check_remote_sessions(platform::platform()));
    })));
    rows.push_back(row("check_remote_tools", Pool, no_args([]() -> Outcome {
        return json(checks::check_remote_tools(platform::platform()));
    })));
    rows.push_back(row("check_screen_readers", Pool, no_args([]() -> Outcome {
        return json(checks::check_screen_readers(platform::platform()));
    })));
    rows.push_back(row("check_tooling_intact", Pool, no_args([]() -> Outcome {
        return json(checks::check_tooling_intact(platform::platform()));
    })));
    rows.push_back(row("check_is_frontmost", Ui, no_args([]() -> Outcome {
        return json(checks::check_is_frontmost(platform::platform()));
    })));

    // Virtual machines and Hyper-V.
    rows.push_back(row("check_is_vm", Pool, no_args([]() -> Outcome {
        return json(checks::check_is_vm(platform::platform()));
    })));
    rows.push_back(row("check_hypervisor_vms", Pool, no_args([]() -> Outcome {
        return json(checks::check_hypervisor_vms(platform::platform()));
    })));
    rows.push_back(row("disable_hypervisor", Pool, no_args([]() -> Outcome {
        // The call's result is not looked at; the page always gets null.
        checks::disable_hypervisor(platform::platform());
        return json(nullptr);
    })));
    rows.push_back(row("restore_hypervisor", Pool, no_args([]() -> Outcome {
        // A failed start keeps its entry in the restore record; the page is
        // told nothing, as before.
        (void)checks::restore_hypervisor(platform::platform());
        return json(nullptr);
    })));
    rows.push_back(row("enforce_hypervisor_off", Pool, no_args([]() -> Outcome {
        return json(checks::enforce_hypervisor_off(platform::platform()));
    })));

    // Peripherals and displays.
    rows.push_back(row(
        "check_external_displays", Ui,
        [&env](const ArgReader&, const Caller& caller) -> Result<Job> {
            return with_host(env, "check_external_displays", [window = caller.window_label](Host& host) {
                // Without a display configuration the calling window's monitor list counts.
                const auto monitor_list = [&host, &window]() -> Result<std::size_t> {
                    // The lookup only confirms that the caller's window still exists. The count is
                    // every screen the application knows, not the screens of that window.
                    if (!host.window(window)) return Error{"window not found: " + window};
                    return static_cast<std::size_t>(QGuiApplication::screens().size());
                };
                return answer(checks::check_external_displays(platform::platform(), monitor_list));
            });
        },
        CallingWindow));
    rows.push_back(row("check_virtual_camera", Pool, no_args([]() -> Outcome {
        return answer(checks::check_virtual_camera(platform::platform()));
    })));
    rows.push_back(row("check_unauthorized_usb", Pool, no_args([]() -> Outcome {
        return answer(checks::check_unauthorized_usb(platform::platform()));
    })));
    rows.push_back(row("block_unauthorized_usb", Pool, no_args([]() -> Outcome {
        return json(checks::block_unauthorized_usb(platform::platform()));
    })));

    // System switches.
    rows.push_back(row("disable_bluetooth", Pool, no_args([]() -> Outcome {
        return answer(checks::disable_bluetooth(platform::platform()));
    })));
    rows.push_back(row("restore_bluetooth", Pool, no_args([]() -> Outcome {
        return answer(checks::restore_bluetooth(platform::platform()));
    })));
    rows.push_back(row("enforce_bluetooth_off", Pool, no_args([]() -> Outcome {
        return answer(checks::enforce_bluetooth_off(platform::platform()));
    })));
    rows.push_back(row("disable_clipboard_history", Ui, no_args([]() -> Outcome {
        return answer(checks::disable_clipboard_history(platform::platform()));
    })));
    rows.push_back(row("restore_clipboard_history", Ui, no_args([]() -> Outcome {
        return answer(checks::restore_clipboard_history(platform::platform()));
    })));
    rows.push_back(row("clear_clipboard_history", Pool, no_args([]() -> Outcome {
        checks::clear_clipboard_history(platform::platform());
        return json(nullptr);
    })));
    rows.push_back(row("enforce_clipboard_history_off", Pool, no_args([]() -> Outcome {
        return answer(checks::enforce_clipboard_history_off(platform::platform()));
    })));
    rows.push_back(row("disable_notifications", Ui, no_args([]() -> Outcome {
        return answer(checks::disable_notifications(platform::platform()));
    })));
    rows.push_back(row("restore_notifications", Ui, no_args([]() -> Outcome {
        return answer(checks::restore_notifications(platform::platform()));
    })));
    rows.push_back(row("open_privacy_settings", Ui, [](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(pane, args.string("pane"));
        return Job([pane = std::move(*pane)]() -> Outcome {
            return answer(checks::open_privacy_settings(platform::platform(), pane));
        });
    }));

    // Kiosk mode, focus and the keyboard guard.
    rows.push_back(row(
        "enter_kiosk_mode", Task,
        [&env](const ArgReader&, const Caller& caller) -> Result<Job> {
            return with_host(env, "enter_kiosk_mode", [window = caller.window_label](Host& host) {
                // The wrapper lives only for this job. The pause callback sleeps the thread
                // running the job, which is a task thread and not the UI thread.
                QtKioskWindow kiosk_window(host, window);
                return answer(kiosk::enter_kiosk_mode(kiosk_window, kiosk::keyboard_guard(),
                                                      [](auto pause) { std::this_thread::sleep_for(pause); }));
            });
        },
        CallingWindow));
    rows.push_back(row(
        "exit_kiosk_mode", Task,
        [&env](const ArgReader&, const Caller& caller) -> Result<Job> {
            return with_host(env, "exit_kiosk_mode", [window = caller.window_label](Host& host) {
                QtKioskWindow kiosk_window(host, window);
                return answer(kiosk::exit_kiosk_mode(kiosk_window, kiosk::keyboard_guard()));
            });
        },
        CallingWindow));
    rows.push_back(row("block_winv", Ui, no_args([]() -> Outcome {
        // The flag is changed before the hook starts or stops, and it stays changed even when
        // starting or stopping the hook fails.
        kiosk::BLOCK_WINV_FLAG = true;
        return answer(kiosk::keyboard_guard().start_keyboard_hook());
    })));
    rows.push_back(row("unblock_winv", Ui, no_args([]() -> Outcome {
        kiosk::BLOCK_WINV_FLAG = false;
        return answer(kiosk::keyboard_guard().stop_keyboard_hook());
    })));
    rows.push_back(row(
        "force_focus", Ui,
        [&env](const ArgReader&, const Caller& caller) -> Result<Job> {
            return with_host(env, "force_focus", [window = caller.window_label](Host& host) {
                QtKioskWindow kiosk_window(host, window);
                return answer(kiosk::force_focus(kiosk_window));
            });
        },
        CallingWindow));
    rows.push_back(row(
        "set_content_protection", Ui,
        [&env](const ArgReader& args, const Caller& caller) -> Result<Job> {
            ORLIX_READ_ARG(enabled, args.boolean("enabled"));
            return with_host(env, "set_content_protection", [window = caller.window_label, on = *enabled](Host& host) {
                QtKioskWindow kiosk_window(host, window);
                return answer(kiosk::set_content_protection(kiosk_window, on));
            });
        },
        CallingWindow));

    // Whitelist, inventory and sign-in.
    rows.push_back(row("check_integrity", Ui, no_args([]() -> Outcome { return json(check_integrity()); })));
    rows.push_back(row("list_running_apps", Pool, no_args([]() -> Outcome {
        return app_entries_answer(scan_running_apps());
    })));
    rows.push_back(row("check_background_apps", Pool, no_args([]() -> Outcome {
        // Unlike list_running_apps, this scan's result goes straight to app_entries_json, with no
        // error branch.
        return app_entries_json(scan_background_apps());
    })));
    // The wait for a trust-configuration fetch runs with the scan on the
    // blocking pool: a waiting task worker would hold up every other command.
    rows.push_back(row("check_blocked_services", Pool, no_args([]() -> Outcome {
        return app_entries_answer(
            blocked_services_once_fetched(platform::platform(), trust_config_state(), effective_trust_config));
    })));
    rows.push_back(row("close_app", Pool, [](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(name, args.string("name"));
        // Both the name and the pid are required; a missing one rejects the call before any
        // process is touched.
        ORLIX_READ_ARG(pid, args.u32("pid"));
        return Job([name = std::move(*name), pid = *pid]() -> Outcome {
            return answer(close_app_process(platform::platform(), name, pid));
        });
    }));
    rows.push_back(row("close_service", Pool, [](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(name, args.string("name"));
        return Job([name = std::move(*name)]() -> Outcome {
            return answer(close_service(platform::platform(), name));
        });
    }));
    rows.push_back(row("poll_device_auth", Task, [&env](const ArgReader& args, const Caller&) -> Result<Job> {
        ORLIX_READ_ARG(url, args.string("url"));
        ORLIX_READ_ARG(trust_config_url, args.string("trustConfigUrl"));
        return Job([&env, url = std::move(*url), trust_config_url = std::move(*trust_config_url)]() -> Outcome {
            // Without a host, inject stays empty and sign-in goes on without cookie injection
            // rather than failing. The host pointer is read when the job runs.
            std::function<void(std::vector<std::string>)> inject;
            if (Host* host = env.host)
                inject = [host](std::vector<std::string> values) { post_auth_cookie_injection(*host, std::move(values)); };
            // The polling runs on the task thread, and the approved value is answered as JSON, or
            // the failure as a rejection.
            auto approved = poll_device_auth(url, trust_config_url, default_signin_services(std::move(inject)));
            if (!approved) return Error{approved.error()};
            return json(*approved);
        });
    }));
    rows.push_back(row("compute_whitelist_hashes", Pool, no_args([]() -> Outcome {
        return json(hash_whitelisted_executables());
    })));

    (void)env;
    return rows;
}

}  // namespace orlix
