#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace qf::util {

// A VS_VERSIONINFO block: a tree of nodes, each with a UTF-16 key, a value
// (text or binary) and children. Paths name nodes below the root by their
// keys, "\\StringFileInfo\\040904B0\\ProductVersion", matched without regard
// to letter case as the Windows version API does.
class VersionInfo {
public:
    explicit VersionInfo(QByteArray block) : block_(std::move(block)) {}

    // The raw value bytes of the node at `path`; nothing when the path does
    // not lead to a node or the block is damaged.
    std::optional<QByteArray> value(QStringView path) const;
    // The text value of that node, up to its terminating zero.
    std::optional<QString> text(QStringView path) const;

private:
    struct Node;
    std::optional<Node> readNode(qsizetype start, qsizetype limit) const;
    std::optional<Node> find(QStringView path) const;

    QByteArray block_;
};

}  // namespace qf::util
