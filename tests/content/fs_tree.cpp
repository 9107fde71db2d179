/*
 * Builds small trees of files, folders, symbolic links and FIFOs from a list of TreeNode values,
 * made in list order. The placeholders {root} and {outside} in a path or link target are replaced
 * by the two folders, which are created first. A node that cannot be made throws.
 */
#include "fs_tree.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace zelk::test {

namespace fs = std::filesystem;

namespace {
// Replaces every occurrence of each placeholder in turn; for example "{outside}/x" with outside
// "/t/o" gives "/t/o/x".
std::string expanded(std::string text, const std::string& root, const std::string& outside) {
    for (const auto& [key, value] :
         {std::pair{std::string("{root}"), root}, std::pair{std::string("{outside}"), outside}}) {
        for (std::size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    }
    return text;
}
} // namespace

void makeTree(const std::string& root, const std::string& outside,
              const std::vector<TreeNode>& nodes) {
    fs::create_directories(root);
    fs::create_directories(outside);
    for (const TreeNode& node : nodes) {
        const std::string path = expanded(node.path, root, outside);
        // Only a path that starts with a brace is used as expanded. Any other path is joined to
        // root unchanged, so parent folders must come earlier in the list.
        const fs::path target =
            node.path.starts_with("{") ? fs::path(path) : fs::path(root) / node.path;
        switch (node.kind) {
        case TreeNode::Folder:
            fs::create_directories(target);
            break;
        case TreeNode::File: {
            std::ofstream out(target, std::ios::binary);
            out << node.content;
            if (!out)
                throw std::runtime_error("cannot make " + target.string());
            break;
        }
        case TreeNode::Link:
            fs::create_symlink(expanded(node.content, root, outside), target);
            break;
        case TreeNode::Fifo:
            if (::mkfifo(target.c_str(), 0600) != 0)
                throw std::runtime_error("cannot make FIFO " + target.string());
            break;
        }
    }
}

std::string sampleText(std::size_t n) {
    // The line is 58 bytes; n = 100 takes two lines (116 bytes) and cuts them to 100.
    const std::string line = "body { margin: 0; padding: 4px; color: #333; } /* zelk */\n";
    std::string text;
    while (text.size() < n)
        text += line;
    text.resize(n);
    return text;
}

} // namespace zelk::test
