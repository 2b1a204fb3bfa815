/*
 * Splits a search text into tokens and hangs them into a tree below the caller's root. The parser
 * keeps one node, current, where the next token attaches. While current is the root, NOT, an open
 * parenthesis, AND or OR, it waits for an operand on its right; once it is a text or a closed
 * group, an operand is complete and an operator may follow. An operator takes current's place and
 * makes it its left operand, so later tokens land inside the operator's right side.
 */
#include "SearchExpression.h"

#include <cctype>
#include <strings.h>

// Nodes hung below must come from new and hang in one place only; the root itself may live on the
// stack.
SearchExpressionNode::~SearchExpressionNode()
{
    delete left;
    delete right;
}

// Parentheses end a word without a blank, so "a(b" gives a, ( and b. Operators must be whole
// words, in upper or lower case: "Not" is an operator, "nothing" a word. For an operator, word is
// left holding its text.
int nextSearchToken(SimpleString& word, const char* text, int* position)
{
    word.assign("");
    if (!text)
        return kSearchTokenEnd;
    int p = *position;
    while (text[p] && isspace(static_cast<unsigned char>(text[p])))
        ++p;
    if (!text[p]) {
        *position = p;
        return kSearchTokenEnd;
    }
    if (text[p] == '(' || text[p] == ')') {
        *position = p + 1;
        return text[p] == '(' ? kSearchTokenOpen : kSearchTokenClose;
    }
    const int start = p;
    while (text[p] && !isspace(static_cast<unsigned char>(text[p])) && text[p] != '(' && text[p] != ')')
        ++p;
    *position = p;
    word.appendN(text + start, p - start);
    if (strcasecmp(word.text(), "NOT") == 0)
        return kSearchTokenNot;
    if (strcasecmp(word.text(), "AND") == 0)
        return kSearchTokenAnd;
    if (strcasecmp(word.text(), "OR") == 0)
        return kSearchTokenOr;
    return kSearchTokenWord;
}

namespace {

bool searchNodeWaitsForOperand(const SearchExpressionNode* node)
{
    return node->kind != SearchExpressionNode::kGroup && node->kind != SearchExpressionNode::kText;
}

SearchExpressionNode* hangSearchNodeRight(SearchExpressionNode* current, int kind)
{
    SearchExpressionNode* node = new SearchExpressionNode(kind, current);
    current->right = node;
    return node;
}

} // namespace

bool parseSearchExpression(SearchExpressionNode* root, const char* text, SimpleString& error)
{
    if (!root)
        return false;
    SearchExpressionNode* current = root;
    SimpleString word(nullptr, SimpleString::zeroed);
    int position = 0;
    const auto fail = [&error](const char* message) {
        error.assign(message);
        return false;
    };
    // Every new node may deepen the tree by one, and the tree is freed (and
    // evaluated) by recursion: a bound on the nodes bounds the depth.
    int nodes = 0;
    for (;;) {
        const int token = nextSearchToken(word, text, &position);
        const bool waiting = searchNodeWaitsForOperand(current);
        const int kind = current->kind;
        // Counts only tokens that create a node: further words join the current text node, and a
        // closing parenthesis just changes a node's kind. The check precedes the creation and lets
        // the limit itself through.
        const bool makesNode = waiting ? token == kSearchTokenWord || token == kSearchTokenOpen || token == kSearchTokenNot
                                       : token == kSearchTokenAnd || token == kSearchTokenOr;
        if (makesNode && ++nodes > kMaxSearchExpressionNodes)
            return fail(" too deep ");
        switch (token) {
        case kSearchTokenWord:
            if (waiting) {
                current = hangSearchNodeRight(current, SearchExpressionNode::kText);
                current->text.assign(word.text());
            } else if (kind == SearchExpressionNode::kText) {
                current->text.append(" ");
                current->text.append(word);
            } else {
                return fail(" ) text ");
            }
            break;
        case kSearchTokenOpen:
            if (waiting)
                current = hangSearchNodeRight(current, SearchExpressionNode::kOpenGroup);
            else
                return fail(kind == SearchExpressionNode::kGroup ? " ) ( " : "  text  ( ");
            break;
        case kSearchTokenNot:
            if (waiting)
                current = hangSearchNodeRight(current, SearchExpressionNode::kNot);
            else
                return fail(kind == SearchExpressionNode::kGroup ? " ) NOT  " : " text NOT  ");
            break;
        case kSearchTokenAnd:
        case kSearchTokenOr:
            if (waiting) {
                switch (kind) {
                case SearchExpressionNode::kRoot: return fail(" Root AND/OR  ");
                case SearchExpressionNode::kNot: return fail(" NOT AND/OR  ");
                case SearchExpressionNode::kOpenGroup: return fail(" ( AND/OR ");
                case SearchExpressionNode::kAnd: return fail(" AND AND/OR  ");
                default: return fail(" OR AND/OR  ");
                }
            }
            // Example "a AND b OR c": OR finds b under AND, takes its place there and keeps b as
            // left operand, giving a AND (b OR c). In the same way "NOT a AND b" becomes NOT (a
            // AND b).
            if (SearchExpressionNode* parent = current->parent) {
                SearchExpressionNode* node = new SearchExpressionNode(
                    token == kSearchTokenAnd ? SearchExpressionNode::kAnd : SearchExpressionNode::kOr, parent);
                if (parent->right == current)
                    parent->right = node;
                else
                    parent->left = node;
                node->left = current;
                // The upward link must follow the move, because closing parentheses and the final
                // check climb by it.
                current->parent = node;
                current = node;
            }
            break;
        case kSearchTokenClose:
            if (waiting) {
                switch (kind) {
                case SearchExpressionNode::kRoot: return fail(" root )  ");
                case SearchExpressionNode::kNot: return fail(" NOT )  ");
                case SearchExpressionNode::kAnd: return fail(" AND )  ");
                case SearchExpressionNode::kOr: return fail(" OR )  ");
                // "()" becomes a group without an operand: its right stays null.
                default: current->kind = SearchExpressionNode::kGroup; break;
                }
            } else {
                // Climbs to the nearest parenthesis still open and makes that whole group current,
                // so a following operator takes the group as its left operand. Groups already
                // closed have changed kind and are passed over.
                SearchExpressionNode* open = current->parent;
                while (open && open->kind != SearchExpressionNode::kOpenGroup)
                    open = open->parent;
                if (open) {
                    open->kind = SearchExpressionNode::kGroup;
                    current = open;
                }
            }
            break;
        default: // end of the text
            if (waiting) {
                switch (kind) {
                // Empty or blank text counts as success, with nothing below the root.
                case SearchExpressionNode::kRoot: return true;
                case SearchExpressionNode::kNot: return fail(" incomplete NOT ");
                case SearchExpressionNode::kOpenGroup: return fail(" incomplete Left paren ");
                case SearchExpressionNode::kAnd: return fail(" incomplete AND ");
                default: return fail(" incomplete OR ");
                }
            }
            // A group above current that is still open was not closed, as the outer one in "((a)".
            for (SearchExpressionNode* above = current->parent; above; above = above->parent)
                if (above->kind == SearchExpressionNode::kOpenGroup)
                    return fail(" unmatched (  ");
            return true;
        }
    }
}
