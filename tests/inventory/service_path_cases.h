#pragma once
// Service path names and the executable the service script reads from each:
// a quoted path is the executable, arguments or none after its closing quote;
// an unquoted one ends at the first ".exe" that ends a path component, else
// at the first blank. Shared by the scan's test on the fake PowerShell and
// the PowerShell script check, which runs the script itself.

#include <array>

namespace orlix::testing {

struct ServicePathCase {
    const char* what;        // a test name
    const char* path_name;   // as the service is registered
    const char* executable;  // lower-cased; empty: the service is left out
};

inline constexpr std::array kServicePathCases = {
    ServicePathCase{"QuotedWithArgumentsRightAfterTheQuote",
                    "\"C:\\Program Files\\NVIDIA Corporation\\nvsvc.exe\"--service",
                    "c:\\program files\\nvidia corporation\\nvsvc.exe"},
    ServicePathCase{"QuotedWithArguments", "\"C:\\Program Files\\NVIDIA Corporation\\nvsvc.exe\" --service",
                    "c:\\program files\\nvidia corporation\\nvsvc.exe"},
    ServicePathCase{"QuotedAlone", "\"C:\\Program Files\\NVIDIA Corporation\\nvsvc.exe\"",
                    "c:\\program files\\nvidia corporation\\nvsvc.exe"},
    ServicePathCase{"QuotedWithExeInAFolderName", "\"C:\\Windows\\System32\\svchost.exe.d\\hider.exe\"-k x",
                    "c:\\windows\\system32\\svchost.exe.d\\hider.exe"},
    ServicePathCase{"QuotedFolderNamedExe", "\"C:\\Tools.exe\\bin\\agent.exe\" -run", "c:\\tools.exe\\bin\\agent.exe"},
    ServicePathCase{"QuotedWithoutExe", "\"C:\\Drivers\\My Filter\\filter.sys\" /q",
                    "c:\\drivers\\my filter\\filter.sys"},
    ServicePathCase{"QuotedWithBlanksAround", "  \"C:\\Quoted Path\\Svc.EXE\"  ", "c:\\quoted path\\svc.exe"},
    ServicePathCase{"QuotedWithoutClosingQuote", "\"C:\\Open Path\\svc.exe -k", "c:\\open path\\svc.exe -k"},
    ServicePathCase{"QuotedEmpty", "\"\" -k", ""},
    ServicePathCase{"UnquotedWithArguments", "C:\\Windows\\System32\\svchost.exe -k netsvcs -p",
                    "c:\\windows\\system32\\svchost.exe"},
    ServicePathCase{"UnquotedAlone", "C:\\Windows\\System32\\svchost.exe", "c:\\windows\\system32\\svchost.exe"},
    ServicePathCase{"UnquotedWithExeInAFolderName", "C:\\Windows\\System32\\svchost.exe.d\\hider.exe",
                    "c:\\windows\\system32\\svchost.exe.d\\hider.exe"},
    ServicePathCase{"UnquotedWithExeInAFolderNameAndArguments", "C:\\Windows\\System32\\svchost.exe.d\\hider.exe -k x",
                    "c:\\windows\\system32\\svchost.exe.d\\hider.exe"},
    ServicePathCase{"UnquotedWithBlanksInFolderNames", "C:\\Program Files\\Vendor\\agent.exe --flag \"a b\"",
                    "c:\\program files\\vendor\\agent.exe"},
    ServicePathCase{"UnquotedWithoutExe", "C:\\Windows\\System32\\drivers\\filter.sys args",
                    "c:\\windows\\system32\\drivers\\filter.sys"},
    ServicePathCase{"UnquotedUpperCase", "C:\\WINDOWS\\SYSTEM32\\SVCHOST.EXE -k LocalServiceNetworkRestricted",
                    "c:\\windows\\system32\\svchost.exe"},
    ServicePathCase{"UnquotedWithANoBreakSpaceBeforeArguments", "C:\\Tools\\svc.exe\u00A0-k",
                    "c:\\tools\\svc.exe"},
    ServicePathCase{"Empty", "", ""},
};

}  // namespace orlix::testing
