// velmora-tool: the command-line companion of Velmora, for catalogue
// publishers, maintainers and tests. Built on the core only.
#include "tools/ToolCommon.h"
#include "tools/Verbs.h"

#include <exception>
#include <iostream>
#include <string>

namespace {

struct TVerb {
    const char* Name;
    int (*Run)(const velmora::tool::TArgs&);
    const char* Usage;
};

const TVerb Verbs[] = {
    {"catalog", velmora::tool::VerbCatalog, "catalog FILE [--base URL] [--exe-dir DIR] [--system DIR]"},
    {"serve", velmora::tool::VerbServe, "serve DIR [--port P] [--bind ADDR]"},
    {"get", velmora::tool::VerbGet, "get URL OUT [--sha256 HEX]"},
    {"package", velmora::tool::VerbPackage, "package FILE --kind theme|cursor|screensave"},
    {"search", velmora::tool::VerbSearch, "search url|extract|pager ..."},
    {"md5name", velmora::tool::VerbMd5Name, "md5name TEXT"},
    {"icons", velmora::tool::VerbIcons, "icons [--exe-dir DIR] [--system DIR]"},
    {"folder-icon", velmora::tool::VerbFolderIcon,
     "folder-icon set DIR --category C --icon NAME [--exe-dir DIR] [--system DIR] [--desktop] | "
     "folder-icon restore DIR [--system DIR] [--desktop]"},
    {"install", velmora::tool::VerbInstall,
     "install FILE --kind theme|cursor|screensave [--name NAME] [--system DIR] [--desktop]"},
    {"uninstall", velmora::tool::VerbUninstall,
     "uninstall NAME --kind theme|cursor|screensave [--system DIR] [--desktop]"},
    {"wallpaper", velmora::tool::VerbWallpaper, "wallpaper PICTURE [--screen N [--screens WxH+X+Y,...]] [--system DIR] [--desktop]"},
    {"desktop", velmora::tool::VerbDesktop, "desktop [--system DIR] [--png FILE] [--screens WxH+X+Y,...]"},
    {"history", velmora::tool::VerbHistory, "history [--system DIR] [--desktop]"},
    {"restore", velmora::tool::VerbRestore, "restore ID [--system DIR] [--desktop] [--force yes]"},
#ifndef _WIN32
    // Publishing is not part of the Windows build yet.
    {"publish", velmora::tool::VerbPublish,
     "publish SRC OUT [--sign KEY [--password-file FILE] [--valid-days N]] | "
     "publish OUT --check [--key PUB]"},
#endif
    {"verify", velmora::tool::VerbVerify, "verify FILE [--sig FILE.minisig] --key PUB"},
};

void PrintUsage(std::ostream& out) {
    out << "usage: velmora-tool VERB ...\n";
    for (const auto& v : Verbs)
        out << "  velmora-tool " << v.Usage << '\n';
    out << "  velmora-tool --help | --version\n"
           "Each verb also takes --help. See velmora-tool(1).\n";
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

} // namespace

int main(int argc, char** argv) {
    velmora::tool::TArgs all(argv, argv + argc);
#ifdef _WIN32
    // The arguments as UTF-8, as everywhere in the program; argv holds them
    // in the ANSI code page.
    all = velmora::tool::CommandLineUtf8();
#endif
    if (all.size() < 2) {
        PrintUsage(std::cerr);
        return 2;
    }
    if (IsHelp(all[1])) {
        PrintUsage(std::cout);
        return 0;
    }
    if (all[1] == "--version" || all[1] == "-V") {
        std::cout << "velmora-tool " VELMORA_VERSION "\n";
        return 0;
    }
    if (!all[1].empty() && all[1][0] == '-') {
        std::cerr << "velmora-tool: unknown option '" << all[1] << "' (see velmora-tool --help)\n";
        return 2;
    }
    for (const auto& v : Verbs) {
        if (all[1] == v.Name) {
            // VERB --help, wherever it stands before a "--".
            for (std::size_t i = 2; i < all.size() && all[i] != "--"; ++i) {
                if (IsHelp(all[i])) {
                    std::cout << "usage: velmora-tool " << v.Usage << '\n';
                    return 0;
                }
            }
            try {
                return v.Run(velmora::tool::TArgs(all.begin() + 2, all.end()));
            } catch (const std::exception& e) {
                std::cerr << "velmora-tool: " << e.what() << '\n';
                return 2;
            }
        }
    }
    std::cerr << "velmora-tool: unknown verb '" << all[1] << "' (see velmora-tool --help)\n";
    return 2;
}
