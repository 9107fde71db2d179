// The folder that the Windows image tests pack: folders and files with Cyrillic and
// mixed-case names, files that are compressed and files that are stored as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zelk::test {

// "/"-separated UTF-8 path below the root and the file's bytes.
inline std::vector<std::pair<std::string, std::string>> imageFixtureFiles() {
    std::string script;
    for (int i = 0; i < 40; ++i)
        script +=
            "function step" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    std::string style;
    for (int i = 0; i < 40; ++i)
        style += ".item" + std::to_string(i) + " { margin: " + std::to_string(i) + "px; }\n";
    return {
        {"index.htm", "<html>\n  <body>\n    <p>Привет</p>\n  </body>\n</html>\n"},
        {"Readme.TXT", "text"},
        {"app.js", script},
        {"папка/файл.txt", "данные"},
        {"папка/style.css", style},
        {"sub/deeper/b.bin", std::string("\x00\x01\x02\xFF", 4)},
    };
}

// The image paths the walk gives, in order: byte-wise ascending UTF-8 names, each folder
// followed by its contents; ".gz!" marks a compressed file.
inline std::vector<std::string> imageFixturePaths() {
    return {"/",
            "/Readme.TXT",
            "/app.js.gz!",
            "/index.htm",
            "/sub",
            "/sub/deeper",
            "/sub/deeper/b.bin",
            "/папка",
            "/папка/style.css.gz!",
            "/папка/файл.txt"};
}

} // namespace zelk::test
