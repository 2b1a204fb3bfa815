#pragma once
// Boolean search expressions of the browser's search field: words combined
// with NOT, AND, OR and parentheses, parsed into a tree of nodes. Operators
// have no precedence and group to the right.
#include "SimpleString.h"

struct SearchExpressionNode {
    enum Kind { kRoot = 0, kNot = 1, kOpenGroup = 2, kGroup = 3, kOr = 4, kAnd = 5, kText = 6 };

    explicit SearchExpressionNode(int kind = kRoot, SearchExpressionNode* parent = nullptr)
        : kind(kind), parent(parent) {}
    // Deletes the nodes hung below (left and right).
    ~SearchExpressionNode();
    SearchExpressionNode(const SearchExpressionNode&) = delete;
    SearchExpressionNode& operator=(const SearchExpressionNode&) = delete;

    int kind;
    SimpleString text{nullptr, SimpleString::zeroed};   // a text node's words, joined by blanks
    SearchExpressionNode* left = nullptr;    // left operand of AND and OR
    SearchExpressionNode* right = nullptr;   // operand of root, NOT, group; right operand of AND, OR
    SearchExpressionNode* parent = nullptr;
};

// Token kinds of nextSearchToken.
enum SearchToken {
    kSearchTokenWord = 0,
    kSearchTokenOpen = 1,
    kSearchTokenClose = 2,
    kSearchTokenAnd = 3,
    kSearchTokenOr = 4,
    kSearchTokenNot = 5,
    kSearchTokenEnd = 6,
};

// Reads the next token of text from *position (advanced past it); a word
// goes to `word`.
int nextSearchToken(SimpleString& word, const char* text, int* position);

// The most nodes an expression may make (a text node per run of words, one
// per operator and per parenthesis): the tree is at most this deep. More is
// the error " too deep ".
constexpr int kMaxSearchExpressionNodes = 1000;

// Builds the tree under `root` (kind 0, nothing below it). On the first syntax
// problem sets `error` to its fixed text, stops and returns false, leaving the
// nodes built so far; on success `error` is untouched.
bool parseSearchExpression(SearchExpressionNode* root, const char* text, SimpleString& error);
