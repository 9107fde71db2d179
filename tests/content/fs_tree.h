// Small folder trees made by a test: files, folders, links and FIFOs under a root.
#pragma once

#include <string>
#include <vector>

namespace zelk::test {

struct TreeNode {
    enum Kind { File, Folder, Link, Fifo };
    std::string path; // relative to the root, "/"-separated
    Kind kind = File;
    // File: its bytes. Link: its target, where "{root}" and "{outside}" stand for the two
    // folders the tree is made in.
    std::string content;
};

inline TreeNode file(std::string path, std::string content) {
    return {std::move(path), TreeNode::File, std::move(content)};
}
inline TreeNode folder(std::string path) {
    return {std::move(path), TreeNode::Folder, {}};
}
inline TreeNode link(std::string path, std::string target) {
    return {std::move(path), TreeNode::Link, std::move(target)};
}
inline TreeNode fifo(std::string path) {
    return {std::move(path), TreeNode::Fifo, {}};
}

// Makes the nodes in order; throws std::runtime_error when one cannot be made.
void makeTree(const std::string& root, const std::string& outside,
              const std::vector<TreeNode>& nodes);

// A text of n bytes that compresses well.
std::string sampleText(std::size_t n);

} // namespace zelk::test
