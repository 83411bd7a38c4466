// Compiles string-table text files into a C++ array.
// Input lines: NUMBER <TAB> TEXT, where TEXT uses C escapes (\n, \t, \\, \"); '#' starts a comment line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: lumora-strgen SYMBOL OUTPUT INPUT...\n";
        return 2;
    }
    const std::string symbol = argv[1];
    std::map<long, std::string> entries;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::cerr << argv[i] << ": cannot read\n";
            return 1;
        }
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            const auto tab = line.find('\t');
            char *end = nullptr;
            const long num = std::strtol(line.c_str(), &end, 10);
            if (tab == std::string::npos || end != line.c_str() + tab || num <= 0) {
                std::cerr << argv[i] << ":" << lineNo << ": expected NUMBER<TAB>TEXT\n";
                return 1;
            }
            std::string text = line.substr(tab + 1);
            // Keep escapes the file uses; escape what C would otherwise misread.
            std::string c;
            for (size_t k = 0; k < text.size(); ++k) {
                const char ch = text[k];
                if (ch == '\\' && k + 1 < text.size()) {
                    c += ch;
                    c += text[++k];
                } else if (ch == '"') {
                    c += "\\\"";
                } else if (ch == '?') {
                    c += "\\?";
                } else {
                    c += ch;
                }
            }
            if (!entries.emplace(num, c).second) {
                std::cerr << argv[i] << ":" << lineNo << ": string " << num << " defined twice\n";
                return 1;
            }
        }
    }
    std::ostringstream out;
    out << "// Generated from string-table text files; do not edit.\n"
        << "#include \"platform/stringtable.h\"\n\nnamespace lumora {\n"
        << "extern const StringEntry " << symbol << "[];\n"
        << "extern const int " << symbol << "_count;\n"
        << "const StringEntry " << symbol << "[] = {\n";
    for (const auto &[num, text] : entries)
        out << "    {" << num << ", \"" << text << "\"},\n";
    out << "    {0, nullptr}};\nconst int " << symbol << "_count = " << entries.size()
        << ";\n} // namespace lumora\n";
    const std::string result = out.str();
    {
        std::ifstream old(argv[2]);
        std::stringstream prev;
        prev << old.rdbuf();
        if (old && prev.str() == result)
            return 0;
    }
    std::ofstream o(argv[2]);
    o << result;
    return o ? 0 : 1;
}
