// The lists of the embedded whitelist, entry by entry and in file order, as
// the client's behaviour depends on them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "embedded_whitelist.h"
#include "json_document.h"
#include "trust_config.h"
#include "whitelist_file.h"

namespace orlix {
namespace {

// Essential names for the Mac list are compared as a whole vector. Any added, missing or reordered
// entry fails, and names in two spellings are separate entries.
const std::vector<std::string> kMacos{
    "Finder", "System Preferences", "System Settings", "loginwindow", "WindowServer", "Dock", "SystemUIServer",
    "Spotlight", "AirPlayUIAgent", "Control Center", "ControlCenter", "TextInputMenuAgent", "universalaccessd",
    "WiFiAgent", "UserEventAgent", "com.apple.WebKit", "NotificationCenter", "Notification Center",
    "CoreServicesUIAgent", "AirPlayXPCHelper", "Siri", "SoftwareUpdateNotificationManager", "AppSSOAgent",
    "WiFiProxy", "rapportd", "sharingd", "bird", "assistantd", "AMPDeviceDiscoveryAgent", "ScreenSaverEngine",
    "KeyboardSetupAssistant", "qtwebengine", "Orlix Halvane", "Orlix-Halvane", "app-orlix-halvane", "stable",
    "Cursor", "Code", "Code - Insiders", "Electron", "Terminal", "iTerm2", "Google Chrome", "sublime_text", "Warp"};

// Windows names keep their .exe and capitalisation as written, so these comparisons pass only if
// parse_whitelist_file leaves each entry unchanged.
const std::vector<std::string> kWindows{
    "explorer.exe", "app-orlix-halvane.exe", "msedgewebview2.exe", "RtkAudUService64.exe", "IntelAudioService.exe",
    "csrss.exe", "dwm.exe", "smss.exe", "wininit.exe", "services.exe", "lsass.exe", "svchost.exe", "conhost.exe",
    "fontdrvhost.exe", "WmiPrvSE.exe", "spoolsv.exe", "sihost.exe", "taskhostw.exe", "ctfmon.exe",
    "RuntimeBroker.exe", "SearchHost.exe", "StartMenuExperienceHost.exe", "ShellExperienceHost.exe",
    "TextInputHost.exe", "dllhost.exe", "SecurityHealthSystray.exe", "SecurityHealthService.exe", "MsMpEng.exe",
    "NisSrv.exe", "winlogon.exe", "LogonUI.exe", "audiodg.exe", "SearchIndexer.exe", "ApplicationFrameHost.exe",
    "SystemSettings.exe"};

// Ten Linux names. The vector comparison checks the count as well as the order.
const std::vector<std::string> kLinux{"Xorg",       "gnome-shell", "kwin",       "plasmashell", "mutter",
                                      "systemd",    "dbus-daemon", "pulseaudio", "pipewire",    "NetworkManager"};

// Blocked names also keep their capitalisation, unlike the lower-case keys of the background
// blocklist.
const std::vector<std::string> kBlockedWindows{"Narrator.exe", "QuickAssist.exe"};

// Unsigned service names, all lower case. Some contain spaces, dots, dashes or a version-like
// suffix, and each must match exactly and in file order.
const std::vector<std::string> kServicesWhitelistWindows{
    "nvdisplay.cont", "nvsvc", "nvagent", "nvwmi64", "nvcontainerlocalcommunication", "amdow", "amdfendrsr",
    "amdrsserv", "lms", "intelrstsvc", "rtkauduniversalservice", "audiosrv", "audioendpointbuilder", "windefend",
    "wdnissvc", "sense", "wscsvc", "securityhealthservice", "mpssvc", "spooler", "syntpenhservice", "ibtsiva",
    "vmnetdhcp", "vmnat", "vmware nat service", "vmwareusbarbitrationservice", "hpqcaslwmiex",
    "hpcaslframeworkservice", "hpcaslsvc", "hp comm recover", "hpcommrecovery", "commrecovery",
    "securityupdateservice", "hpservicesecurityupdate", "hpsecurityupdatesvc", "brendpointsvc", "brservice",
    "hpsureclic", "hpsureclichostsvc", "hypervso", "intelgraphicssoftwareservice", "igfxcuiservice2.0.0.0",
    "igfxem", "intelgraphicscontrolpanelservice", "mdcoresvc", "wdcoresvc", "mdcorfeservice", "clicktorunsvc",
    "lensupdateservice", "polylensupdateservice", "polylensupdate", "manageengine uems - agent",
    "manageengine uems - agent health checker", "manageengine unified endpoint security - agent", "dcagentservice",
    "velociraptor"};

// In file order: the keys of "VNC Server" stand around that of "TightVNC".
const std::vector<std::pair<std::string, std::string>> kBackgroundBlocklistWindows{
    {"com.docker.backend.exe", "Docker Desktop"},
    {"docker desktop.exe", "Docker Desktop"},
    {"dockerd.exe", "Docker Desktop"},
    {"docker.exe", "Docker Desktop"},
    {"obs64.exe", "OBS Studio"},
    {"obs32.exe", "OBS Studio"},
    {"obs-studio.exe", "OBS Studio"},
    {"anydesk.exe", "AnyDesk"},
    {"teamviewer.exe", "TeamViewer"},
    {"teamviewer_service.exe", "TeamViewer"},
    {"tv_w32.exe", "TeamViewer"},
    {"tv_x64.exe", "TeamViewer"},
    {"chromeremotedesktophost.exe", "Chrome Remote Desktop"},
    {"remoting_host.exe", "Chrome Remote Desktop"},
    {"vncviewer.exe", "VNC Viewer"},
    {"vncserver.exe", "VNC Server"},
    {"tightvnc.exe", "TightVNC"},
    {"winvnc.exe", "VNC Server"},
    {"rustdesk.exe", "RustDesk"},
    {"parsec.exe", "Parsec"},
    {"parsecd.exe", "Parsec"},
    {"discord.exe", "Discord"},
    {"slack.exe", "Slack"},
    {"teams.exe", "Microsoft Teams"},
    {"ms-teams.exe", "Microsoft Teams"},
    {"zoom.exe", "Zoom"},
    {"cpthost.exe", "Zoom"},
    {"webex.exe", "Webex"},
    {"skype.exe", "Skype"},
    {"telegram.exe", "Telegram"},
    {"whatsapp.exe", "WhatsApp"},
    {"screenpresso.exe", "Screenpresso"},
    {"snagit32.exe", "Snagit"},
    {"snagiteditor.exe", "Snagit"},
    {"sharex.exe", "ShareX"},
    {"lightshot.exe", "Lightshot"},
    {"greenshot.exe", "Greenshot"},
    {"mstsc.exe", "Remote Desktop Client"},
    {"logmein.exe", "LogMeIn"},
    {"lmiguardiansvc.exe", "LogMeIn"},
    {"splashtopstreamer.exe", "Splashtop"},
    {"srservice.exe", "Splashtop"},
    {"strwinclt.exe", "Splashtop"},
    {"screenconnect.windowsclient.exe", "ScreenConnect (ConnectWise Control)"},
    {"screenconnect.clientservice.exe", "ScreenConnect (ConnectWise Control)"},
    {"supremo.exe", "Supremo"},
    {"aeroadmin.exe", "AeroAdmin"},
    {"aa_v3.exe", "Ammyy Admin"},
    {"rutserv.exe", "Remote Utilities"},
    {"rfusclient.exe", "Remote Utilities"},
    {"dwagent.exe", "DWService"},
    {"nxplayer.exe", "NoMachine"},
    {"nxnode.exe", "NoMachine"},
    {"nxserver.exe", "NoMachine"},
    {"anyviewer.exe", "AnyViewer"},
    {"ultraviewer_desktop.exe", "UltraViewer"},
    {"za_connect.exe", "Zoho Assist"},
    {"bdcam.exe", "Bandicam"},
    {"camtasiastudio.exe", "Camtasia"},
    {"camrecorder.exe", "Camtasia"},
    {"xsplit.core.exe", "XSplit"},
    {"loom.exe", "Loom"},
    {"screentogif.exe", "ScreenToGif"},
    {"streamlabs obs.exe", "Streamlabs"},
    {"chatgpt.exe", "ChatGPT"},
    {"claude.exe", "Claude"},
    {"cluely.exe", "Cluely"},
    {"interviewcoder.exe", "Interview Coder"},
    {"ollama.exe", "Ollama (local LLM)"},
    {"phoneexperiencehost.exe", "Phone Link"},
    {"yourphone.exe", "Phone Link"},
    {"scrcpy.exe", "scrcpy"},
    {"airdroid.exe", "AirDroid"},
    {"vysor.exe", "Vysor"},
    {"samsungflow.exe", "Samsung Flow"},
    {"samsungquickshare.exe", "Samsung Quick Share"},
    {"quickshareapp.exe", "Samsung Quick Share"},
    {"localsend_app.exe", "LocalSend"},
    {"shareit.exe", "SHAREit"},
    {"sendanywhere.exe", "Send Anywhere"},
    {"signal.exe", "Signal"},
    {"viber.exe", "Viber"},
    {"wechat.exe", "WeChat"},
    {"line.exe", "LINE"},
    {"messenger.exe", "Messenger"},
    {"element.exe", "Element"},
    {"virtualbox.exe", "VirtualBox"},
    {"vboxsvc.exe", "VirtualBox"},
    {"vboxheadless.exe", "VirtualBox"},
    {"vmware.exe", "VMware"},
    {"vmware-vmx.exe", "VMware"},
    {"vmplayer.exe", "VMware"},
    {"qemu-system-x86_64.exe", "QEMU"},
    {"vmconnect.exe", "Hyper-V Virtual Machine Connection"},
    {"wsl.exe", "WSL (Windows Subsystem for Linux)"},
    {"wslservice.exe", "WSL (Windows Subsystem for Linux)"},
    {"wslhost.exe", "WSL (Windows Subsystem for Linux)"},
    {"wslg.exe", "WSL (Windows Subsystem for Linux)"},
};

// Each rule holds one or more publisher names, a mode, and excepted image names. Only the first
// rule uses allow_except with exceptions, and the other eleven use allow_all with none.
const std::vector<PublisherRule> kTrustedPublishers{
    {{"Microsoft Corporation"},
     "allow_except",
     {"quickassist.exe", "narrator.exe", "phoneexperiencehost.exe", "yourphone.exe", "msra.exe"}},
    {{"NVIDIA Corporation"}, "allow_all", {}},
    {{"Intel Corporation", "Intel(R) Corporation"}, "allow_all", {}},
    {{"Advanced Micro Devices, Inc."}, "allow_all", {}},
    {{"Realtek Semiconductor Corp."}, "allow_all", {}},
    {{"Synaptics Incorporated"}, "allow_all", {}},
    {{"HP Inc.", "HP Development Company, L.P.", "Hewlett-Packard Company"}, "allow_all", {}},
    {{"Bromium UK Limited"}, "allow_all", {}},
    {{"Dell Inc.", "Dell Technologies Inc."}, "allow_all", {}},
    {{"Lenovo", "Lenovo Group Limited"}, "allow_all", {}},
    {{"ASUSTeK Computer Inc."}, "allow_all", {}},
    {{"Plantronics, Inc."}, "allow_all", {}},
};

// Parses the embedded text on each call. On failure, the test is failed with the parser's message
// and an empty WhitelistFile is returned, so the caller's comparisons fail instead of reading an
// error.
WhitelistFile embedded() {
    auto file = parse_whitelist_file(embedded_whitelist_text());
    EXPECT_TRUE(file.ok()) << file.error();
    return file.ok() ? *file : WhitelistFile{};
}

// Checks the three essential lists in one test, so a parse error shows up once for all of them.
TEST(EmbeddedWhitelistContent, EssentialNamesAreTheListedOnesInOrder) {
    const WhitelistFile file = embedded();
    EXPECT_EQ(file.macos, kMacos);
    EXPECT_EQ(file.windows, kWindows);
    EXPECT_EQ(file.linux, kLinux);
}

// Blocked names and unsigned services are checked together, each against its own expected vector.
TEST(EmbeddedWhitelistContent, BlockedNamesAndUnsignedServicesAreTheListedOnesInOrder) {
    const WhitelistFile file = embedded();
    EXPECT_EQ(file.blocked_windows, kBlockedWindows);
    EXPECT_EQ(file.services_whitelist_windows, kServicesWhitelistWindows);
}

// The comparison needs PublisherRule equality, covering names, mode and exceptions in order.
TEST(EmbeddedWhitelistContent, PublisherRulesAreTheListedOnesInOrder) {
    EXPECT_EQ(embedded().trusted_publishers, kTrustedPublishers);
}

// The parsed file keeps this list as a std::map, which sorts keys and merges repeats. The raw JSON
// document's members are walked instead, so file order and duplicates can be seen.
TEST(EmbeddedWhitelistContent, BackgroundBlocklistMembersAreTheListedOnesInFileOrder) {
    const auto document = parse_json_document(embedded_whitelist_text());
    ASSERT_TRUE(document.ok()) << document.error();
    std::vector<std::pair<std::string, std::string>> members;
    // Every top-level member with this key is visited, so a repeated key would add its entries
    // twice and fail the comparison.
    for (const auto& [key, node] : document->members) {
        if (key != "background_blocklist_windows") continue;
        // A display value that is not a string is recorded as a marker text, so it fails the
        // comparison and shows in the message.
        for (const auto& [name, display] : node.members)
            members.emplace_back(name, display.scalar.is_string() ? display.scalar.get<std::string>() : "<not a string>");
    }
    EXPECT_EQ(members, kBackgroundBlocklistWindows);
    // Building the map from the expected pairs sorts them by key. No key repeats, so no entry is
    // lost.
    const std::map<std::string, std::string> expected(kBackgroundBlocklistWindows.begin(),
                                                      kBackgroundBlocklistWindows.end());
    // This checks that the loaded map keeps every key with its display name, independent of file
    // order.
    EXPECT_EQ(embedded().background_blocklist_windows, expected);
}

}  // namespace
}  // namespace orlix
