// compute_whitelist_hashes on the simulated machine.

#include <fstream>
#include <iterator>

#include "digest.h"
#include "embedded_whitelist.h"
#include "sim_machine_fixture.h"
#include "whitelist_hashes.h"

namespace orlix::testing {
namespace {

using nlohmann::json;

// A fixture over the simulated machine. add_file and add_process append to the machine description
// through change_machine, and hashes then runs the hashing with roots read from the simulated
// folders, so additions must come before the call.
class WhitelistHashes : public SimMachineTest {
protected:
    std::map<std::string, std::string> hashes() {
        return hash_whitelisted_executables(platform(), read_system_roots(platform().folders()));
    }
    void add_file(const std::string& path, const std::string& content) {
        change_machine([&](json& m) { m["files"].push_back({{"path", path}, {"content", content}}); });
    }
    void add_process(std::uint32_t pid, const std::string& name, const std::string& path) {
        change_machine([&](json& m) { m["processes"].push_back({{"pid", pid}, {"name", name}, {"path", path}}); });
    }
};

// The digest for the pinned own-executable name is expected to be that of the running test binary,
// read through /proc/self/exe. The other keys are lower-cased names whose digests come from the
// default machine's files. conhost.exe is absent here.
TEST_F(WhitelistHashes, TheDefaultMachineGivesSystemFilesAndRunningExecutables) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::string own_bytes{std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>()};
    EXPECT_EQ(hashes(), (std::map<std::string, std::string>{
                            {"app-orlix-halvane.exe", sha256_hex(own_bytes)},
                            {"csrss.exe", sha256_hex("MZ csrss")},
                            {"ctfmon.exe", sha256_hex("MZ ctfmon")},
                            {"dwm.exe", sha256_hex("MZ dwm")},
                            {"explorer.exe", sha256_hex("MZ explorer")},
                            {"runtimebroker.exe", sha256_hex("MZ runtimebroker")},
                            {"sihost.exe", sha256_hex("MZ sihost")},
                            {"svchost.exe", sha256_hex("MZ svchost")},
                            {"taskhostw.exe", sha256_hex("MZ taskhostw")}}));
}

// The System32 dwm.exe of the default machine keeps its digest, over both the SysWOW64 copy and a
// running copy elsewhere. conhost.exe has no default entry, so its SysWOW64 copy supplies the
// digest.
TEST_F(WhitelistHashes, System32WinsOverSysWow64AndOverARunningCopy) {
    add_file("C:\\Windows\\SysWOW64\\dwm.exe", "MZ dwm 32-bit");
    add_file("C:\\Windows\\SysWOW64\\conhost.exe", "MZ conhost 32-bit");
    add_file("C:\\Users\\candidate\\dwm.exe", "MZ fake dwm");
    add_process(7001, "dwm.exe", "C:\\Users\\candidate\\dwm.exe");
    const auto digests = hashes();
    EXPECT_EQ(digests.at("dwm.exe"), sha256_hex("MZ dwm"));
    EXPECT_EQ(digests.at("conhost.exe"), sha256_hex("MZ conhost 32-bit"));
}

// The denied file leaves the first SearchHost process unreadable, so the second supplies the
// digest, and the third (same name in lower case) does not replace it. "LogonUI", given without an
// extension and with a "\\?\" path, is still found under "logonui.exe". The last executable is
// running and readable but gets no entry.
TEST_F(WhitelistHashes, TheFirstReadableProcessOfANameSuppliesItsDigest) {
    change_machine([](json& m) {
        m["files"].push_back({{"path", "C:\\Apps\\a\\SearchHost.exe"}, {"content", "a"}, {"denied", true}});
        m["files"].push_back({{"path", "C:\\Apps\\b\\SearchHost.exe"}, {"content", "b"}});
        m["files"].push_back({{"path", "C:\\Apps\\c\\SearchHost.exe"}, {"content", "c"}});
        m["files"].push_back({{"path", "C:\\Apps\\LogonUI.exe"}, {"content", "logon"}});
        m["files"].push_back({{"path", "C:\\Apps\\TeamViewer.exe"}, {"content", "tv"}});
    });
    add_process(7001, "SearchHost.exe", "C:\\Apps\\a\\SearchHost.exe");
    add_process(7002, "SearchHost.exe", "C:\\Apps\\b\\SearchHost.exe");
    add_process(7003, "searchhost.exe", "C:\\Apps\\c\\SearchHost.exe");
    add_process(7004, "LogonUI", "\\\\?\\C:\\Apps\\LogonUI.exe");
    add_process(7005, "TeamViewer.exe", "C:\\Apps\\TeamViewer.exe");
    const auto digests = hashes();
    EXPECT_EQ(digests.at("searchhost.exe"), sha256_hex("b"));
    EXPECT_EQ(digests.at("logonui.exe"), sha256_hex("logon"));
    EXPECT_EQ(digests.count("teamviewer.exe"), 0u);
}

// "[]" is not a readable whitelist, so hashing returns an empty map and writes exactly one line to
// stderr.
TEST_F(WhitelistHashes, AMalformedWhitelistGivesNothing) {
    ScopedWhitelistText swap("[]");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(hashes().empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Orlix] embedded whitelist.json is malformed\n");
}

}  // namespace
}  // namespace orlix::testing
