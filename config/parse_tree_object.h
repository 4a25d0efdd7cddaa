#pragma once
// Base of every node the configuration parsers build: expressions, type
// specifiers and template argument lists. A node remembers the span of the
// source it was read from so that later checks can report a position; it
// never changes after parsing except for what resolution stores in it.
//
// A node also knows its depth, one more than its deepest child. Resolution,
// evaluation, the texts of a tree and its release all recurse over the
// tree, so no tree may be deeper than depthLimit: the node that would be
// fails with "Nested too deeply" at its span. Long chains (a - b - c ...,
// Integer***...) are read without recursion but still nest one node per
// term, which is why the bound sits on the tree and not only on the parser.
#include "foundation/handle.h"
#include "foundation/list.h"
#include "foundation/location.h"

#include <algorithm>
#include <initializer_list>

class ParseTreeObject : public Handle::Body
{
public:
    // A walk takes up to about 4 KB of stack per level in the sanitizer
    // build, so the deepest tree needs about 2 MB of the usual 8 MB; no
    // real configuration nests a tenth as deep.
    static constexpr int depthLimit = 500;

    explicit ParseTreeObject(const Span& span, int depth = 1) : _span(span), _depth(depth)
    {
        if (depth > depthLimit)
            span.throwError("Nested too deeply");
    }
    const Span& span() const { return _span; }
    int depth() const { return _depth; }

    // The depth of a node held through a handle (0 for none), and the
    // depth of a node whose children these are.
    static int depthOf(const Handle& node)
    {
        const auto* object = dynamic_cast<const ParseTreeObject*>(node.body());
        return object ? object->_depth : 0;
    }
    template <class H> static int deepestOf(const List<H>& nodes)
    {
        int deepest = 0;
        for (const H& node : nodes)
            deepest = std::max(deepest, depthOf(node));
        return deepest;
    }
    static int above(std::initializer_list<int> childDepths)
    {
        int deepest = 0;
        for (int d : childDepths)
            deepest = std::max(deepest, d);
        return deepest + 1;
    }

private:
    Span _span;
    int _depth;
};
