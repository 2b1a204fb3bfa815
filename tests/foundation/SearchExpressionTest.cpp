/*
 * Checks the reading of search texts in two layers: the tokenizer, which splits a text into words,
 * keywords and parentheses, and the parser, which builds a tree of nodes below a root that the
 * caller supplies. Trees are compared as short strings made by shapeOf, and the parent links are
 * verified separately. Failures are compared by their exact error text, spaces included. The last
 * test measures the limit on the number of nodes from both sides.
 */
#include "SearchExpression.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes a tree as text, recursively. The root shows only its right child, square brackets stand
// for a closed group, OPEN for one still open, and "-" for a missing child, so "()" becomes "[-]".
std::string shapeOf(const SearchExpressionNode* node)
{
    if (!node)
        return "-";
    switch (node->kind) {
    case SearchExpressionNode::kRoot: return node->right ? shapeOf(node->right) : "";
    case SearchExpressionNode::kNot: return "NOT(" + shapeOf(node->right) + ")";
    case SearchExpressionNode::kOpenGroup: return "OPEN(" + shapeOf(node->right) + ")";
    case SearchExpressionNode::kGroup: return "[" + shapeOf(node->right) + "]";
    case SearchExpressionNode::kOr: return "OR(" + shapeOf(node->left) + "," + shapeOf(node->right) + ")";
    case SearchExpressionNode::kAnd: return "AND(" + shapeOf(node->left) + "," + shapeOf(node->right) + ")";
    case SearchExpressionNode::kText: return "'" + std::string(node->text.text()) + "'";
    default: return "?";
    }
}

// Every node's parent points at the node above it.
bool parentsAreConsistent(const SearchExpressionNode* node)
{
    // The link is compared before descending, and null children are skipped. The parent of the
    // starting node itself is not looked at.
    for (const SearchExpressionNode* child : {node->left, node->right}) {
        if (child && (child->parent != node || !parentsAreConsistent(child)))
            return false;
    }
    return true;
}

} // namespace

TEST(SearchExpression, Tokens)
{
    SimpleString word(nullptr, SimpleString::zeroed);
    const char* text = "  (red)AND notes Or NOT\tANDROID";
    int position = 0;
    // The codes are 0 for text, 1 and 2 for the parentheses, 3 for AND, 4 for OR, 5 for NOT and 6
    // for the end, which repeats if asked again. Keywords match in any case but only as whole
    // words, so "ANDROID" is text.
    const int expected[] = {1, 0, 2, 3, 0, 4, 5, 0, 6, 6};
    const char* words[] = {"", "red", "", "AND", "notes", "Or", "NOT", "ANDROID", "", ""};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(nextSearchToken(word, text, &position), expected[i]) << i;
        EXPECT_STREQ(word.text(), words[i]) << i;
    }
}

TEST(SearchExpression, TreeShapes)
{
    struct Case { const char* text; const char* shape; };
    // AND and OR have no precedence: the right operand takes in all that follows, so "a AND b OR
    // c" groups b with c. NOT likewise covers the rest, unless parentheses end it. Neighbouring
    // words merge into one text node.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"bass", "'bass'"},
        {"Bass and Piano", "AND('Bass','Piano')"},
        {"red car", "'red car'"},
        {"a AND b OR c", "AND('a',OR('b','c'))"},
        {"a OR b AND c", "OR('a',AND('b','c'))"},
        {"NOT a AND b", "NOT(AND('a','b'))"},
        {"(a or b) and c", "AND([OR('a','b')],'c')"},
        {"a )", "'a'"},
        {"()", "[-]"},
        {"ANDROID notes", "'ANDROID notes'"},
        {"x AND (NOT y)", "AND('x',[NOT('y')])"},
    };
    for (const Case& c : cases) {
        SearchExpressionNode root;
        SimpleString error("untouched");
        EXPECT_TRUE(parseSearchExpression(&root, c.text, error)) << c.text;
        EXPECT_STREQ(error.text(), "untouched") << c.text;
        EXPECT_EQ(shapeOf(&root), c.shape) << c.text;
        EXPECT_TRUE(parentsAreConsistent(&root)) << c.text;
    }
}

TEST(SearchExpression, ErrorTexts)
{
    struct Case { const char* text; const char* error; };
    // The error names what came before and then what could not follow it: in "(a) b" a text
    // follows a closing parenthesis. Inputs that stop too early name the unfinished part instead.
    const Case cases[] = {
        {"(a) b", " ) text "},
        {"(a) (b)", " ) ( "},
        {"a ( b )", "  text  ( "},
        {"(a) NOT b", " ) NOT  "},
        {"a NOT b", " text NOT  "},
        {"AND a", " Root AND/OR  "},
        {"OR a", " Root AND/OR  "},
        {"NOT OR a", " NOT AND/OR  "},
        {"( AND a)", " ( AND/OR "},
        {"a AND OR b", " AND AND/OR  "},
        {"a OR AND b", " OR AND/OR  "},
        {")", " root )  "},
        {"NOT )", " NOT )  "},
        {"a AND )", " AND )  "},
        {"a OR )", " OR )  "},
        {"NOT", " incomplete NOT "},
        {"(", " incomplete Left paren "},
        {"a AND", " incomplete AND "},
        {"a OR", " incomplete OR "},
        {"( a", " unmatched (  "},
        {"((a) OR b", " unmatched (  "},
    };
    for (const Case& c : cases) {
        SearchExpressionNode root;
        SimpleString error(nullptr, SimpleString::zeroed);
        EXPECT_FALSE(parseSearchExpression(&root, c.text, error)) << c.text;
        EXPECT_STREQ(error.text(), c.error) << c.text;
    }
}

TEST(SearchExpression, NodesBuiltBeforeAnErrorStay)
{
    SearchExpressionNode root;
    SimpleString error(nullptr, SimpleString::zeroed);
    // NOT may not follow a text, so parsing stops there, but the AND and both its operands already
    // hang below the caller's root.
    EXPECT_FALSE(parseSearchExpression(&root, "piano AND strings NOT x", error));
    EXPECT_EQ(shapeOf(&root), "AND('piano','strings')");
}

TEST(SearchExpression, NestingPastTheNodeBoundIsAnError)
{
    // Each of these makes one node per token; the tree is as deep as it has nodes.
    const std::string pieces[] = {"(", "NOT ", "a AND ", "( a OR "};
    for (const std::string& piece : pieces) {
        std::string pastLimit;
        for (int i = 0; i < 300000; ++i)
            pastLimit += piece;
        SearchExpressionNode root;
        SimpleString error(nullptr, SimpleString::zeroed);
        EXPECT_FALSE(parseSearchExpression(&root, pastLimit.c_str(), error)) << piece;
        EXPECT_STREQ(error.text(), " too deep ") << piece;
    }

    // Up to the bound the expression reads as usual, however many words a text holds.
    std::string chain = "a";
    // Each round adds two nodes, an OR and a text. With a bound of 1000, 499 rounds and the first
    // "a" would make 999. The 5000 words after that join the last text and add no node, whereas
    // the final " OR b OR c" adds four and crosses the bound.
    for (int i = 1; i < kMaxSearchExpressionNodes / 2; ++i)
        chain += " OR a";
    for (int i = 0; i < 5000; ++i)
        chain += " word";
    SearchExpressionNode root;
    SimpleString error("untouched");
    EXPECT_TRUE(parseSearchExpression(&root, chain.c_str(), error));
    EXPECT_STREQ(error.text(), "untouched");
    chain += " OR b OR c";
    SearchExpressionNode longer;
    EXPECT_FALSE(parseSearchExpression(&longer, chain.c_str(), error));
    EXPECT_STREQ(error.text(), " too deep ");
}
