/*
 * Runs whole texts through the XML reader and compares the resulting tree as a one-line outline,
 * together with the result code, the line count and the message boxes raised. Later tests look at
 * memory: which bytes a document keeps of the text it was parsed from, how parsed nodes count
 * against the heap ceiling, and what is left when the ceiling stops a parse. A null root makes the
 * parse create a document, while a root that is already set receives the new nodes, so tests reset
 * it or reuse it on purpose.
 */
#include "documents/xml_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "documents/document_heap.h"
#include "platform/message_box.h"
#include "tests/documents/tree_outline.h"

namespace tovrel {
namespace {

using testing::Outline;

class XmlReaderTest : public ::testing::Test {
 protected:
  // Parses a copy of xml into a new document "doc".
  ParseResult Parse(const std::string& xml, DomNode** root) {
    // The parse writes into its text and stops at a NUL, so it gets a writable copy with one
    // added. The copy is gone when Parse returns, so an outline taken afterwards reads only what
    // the document itself holds.
    std::vector<char> text(xml.begin(), xml.end());
    text.push_back(0);
    ParseResult result;
    int code = ParseDocument("doc", text.data(), root, &result);
    // The code is reported twice, as the return value and in the result, and the two must agree on
    // success and on failure.
    EXPECT_EQ(code, result.code);
    return result;
  }

  // Reads the recorded boxes without clearing them. A test that raises boxes in more than one step
  // has to call ClearRecordedMessages in between, or it sees the earlier ones again.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const auto& record : platform::RecordedMessages()) boxes.push_back(platform::FormatMessageRecord(record));
    return boxes;
  }
};

struct DocumentCase {
  const char* label;
  std::string xml;
  // In these cases 0 is success, 1 a text that ends inside a tag or open leaf text, 2 a bad byte
  // between attributes, 3 a bad byte in an attribute name, 4 a value that does not start with a
  // double quote, and 5 an element too deep or placed after the root level was closed.
  int code;
  // Counted from zero. Line feeds before the first tag or after a closing or self-closing tag
  // count; those straight after an opening tag, a declaration or a comment do not, nor do those in
  // names, values and leaf text. So "<app>\n<a/>\n<b/>\n<c" gives 2, although it holds three line
  // feeds.
  int line;
  // Checked for failed parses too: the nodes made before the error stay in the document.
  const char* tree;  // outline of the document afterwards
};

TEST_F(XmlReaderTest, Documents) {
  // Script text runs on to "</", not to the next "<", so the comparison i<count stays inside it.
  // The line break after the CDATA opening is dropped, and so is what follows the last brace.
  const std::string cdataScript =
      "<app name=\"a\">\n<script><![CDATA[\r\nfunction f() { if (i<count) { g(); } }\n]]>\n</script>\n</app>\n";
  // Two rows worth tracing. In "x&abcdefghijklmnopqy" the sixteen characters a to p are dropped
  // with the ampersand, which leaves "xqy". In "<app><script>f(){}</b>g(){}</script><c/></app>" a
  // closing tag ends one level whatever its name: "</b>" closes the script, "</script>" closes
  // app, and c becomes a sibling of app.
  const DocumentCase cases[] = {
      {"elements and attributes", "<app name=\"x\" v=\"1\"><frame/><b c=\"\"></b></app>", 0, 0,
       "D doc(E app(A name=x, A v=1, E frame, E b(A c=)))"},
      {"declaration and comment skipped", "<?xml version=\"1.0\"?>\n<!-- note -->\n<app/>\n", 0, 1, "D doc(E app)"},
      {"closing tags are not matched", "<app><textarea></textfield><b/></app>", 0, 0, "D doc(E app(E textarea, E b))"},
      {"self-closing after attributes", "<a x=\"1\" /><b y=\"2\"/>", 0, 0, "D doc(E a(A x=1), E b(A y=2))"},
      {"spaces before the name are ignored", "< a/>", 0, 0, "D doc(E a)"},
      {"line feed in a tag name", "<a\n x=\"1\"/>", 0, 0, "D doc(E a\n(A x=1))"},
      {"tab between attributes", "<a x=\"1\"\ty=\"2\"/>", 2, 0, "D doc(E a(A x=1))"},
      {"line break between attributes", "\n<a x=\"1\"\ny=\"2\"/>", 2, 1, "D doc(E a(A x=1))"},
      {"space before equals", "<a x =\"1\"/>", 3, 0, "D doc(E a)"},
      {"space after equals", "<a x= \"1\"/>", 4, 0, "D doc(E a)"},
      {"single quotes", "<a x='1'/>", 4, 0, "D doc(E a)"},
      {"hyphen in attribute name", "<a data-x=\"1\"/>", 3, 0, "D doc(E a)"},
      {"underscore in attribute name", "<a x_y=\"1\"/>", 3, 0, "D doc(E a)"},
      {"colon in attribute name", "<a x:y=\"1\"/>", 3, 0, "D doc(E a)"},
      {"bang in attribute name", "<a Layout!=\"1\"/>", 3, 0, "D doc(E a)"},
      {"named entities", "<a v=\"&lt;b&gt; &amp; &quot;q&quot; &apos;\"/>", 0, 0, "D doc(E a(A v=<b> & \"q\" '))"},
      {"numeric and unknown entities give nothing", "<a v=\"x&#60;y&nbsp;z\"/>", 0, 0, "D doc(E a(A v=xyz))"},
      {"ampersand without semicolon drops the rest", "<a v=\"one & two\"/>", 0, 0, "D doc(E a(A v=one ))"},
      {"sixteen characters without semicolon are dropped", "<a v=\"x&abcdefghijklmnopqy\"/>", 0, 0,
       "D doc(E a(A v=xqy))"},
      {"entity name of fifteen characters", "<a v=\"x&abcdefghijklmno;y\"/>", 0, 0, "D doc(E a(A v=xy))"},
      {"markup characters in a value", "<a v=\"<b>\nc\"/>", 0, 0, "D doc(E a(A v=<b>\nc))"},
      {"leaf text, entities kept", "<a>\n  Save &amp; exit </a>", 0, 0, "D doc(E a(T content=Save &amp; exit ))"},
      {"leaf text after attributes", "<a x=\"1\">t</a>", 0, 0, "D doc(E a(A x=1, T content=t))"},
      {"text before a child is dropped", "<a>before<b>in</b></a>", 0, 0, "D doc(E a(E b(T content=in)))"},
      {"text after a child is dropped", "<a><b/>after</a>", 0, 0, "D doc(E a(E b))"},
      {"text after a comment is dropped", "<a><!-- c -->after</a>", 0, 0, "D doc(E a)"},
      {"whitespace-only text makes no node", "<a> \r\n </a>", 0, 0, "D doc(E a)"},
      {"script in CDATA ends at its last brace", cdataScript, 0, 2,
       "D doc(E app(A name=a, E script(T content=function f() { if (i<count) { g(); } })))"},
      {"script without a brace keeps its text", "<script><![CDATA[var x = 1;]]>\n</script>", 0, 0,
       "D doc(E script(T content=var x = 1;))"},
      {"empty script", "<script></script>", 0, 0, "D doc(E script)"},
      {"script holding a closing tag ends there", "<app><script>f(){}</b>g(){}</script><c/></app>", 0, 0,
       "D doc(E app(E script(T content=f(){})), E c)"},
      {"line feeds in values and text are not counted", "<a v=\"1\n2\">x\ny</a>\n<b>\n</b>\n\n", 0, 3,
       "D doc(E a(A v=1\n2, T content=x\ny), E b)"},
      {"unterminated tag", "<app>\n<a/>\n<b/>\n<c x=\"1", 1, 2, "D doc(E app(E a, E b, E c))"},
      {"unterminated name", "<app", 1, 0, "D doc"},
      {"open leaf text", "<a>text", 1, 0, "D doc(E a)"},
      {"NUL ends the text", std::string("<a/>\0<b/>", 9), 0, 0, "D doc(E a)"},
      {"eight levels below the root",
       "<a1><a2><a3><a4><a5><a6><a7><a8 x=\"y\"/></a7></a6></a5></a4></a3></a2></a1>", 0, 0,
       "D doc(E a1(E a2(E a3(E a4(E a5(E a6(E a7(E a8(A x=y)))))))))"},
      {"nine levels below the root", "<a1><a2><a3><a4><a5><a6><a7><a8><a9/></a8></a7></a6></a5></a4></a3></a2></a1>",
       5, 0, "D doc(E a1(E a2(E a3(E a4(E a5(E a6(E a7(E a8))))))))"},
      {"element after the root closed", "<a/></x>\n<b/>", 5, 1, "D doc(E a)"},
      {"long runs in every state",
       "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n<averyveryverylongelementname                    "
       "averyverylongattributename2=\"a value that is longer than sixteen &amp; more than &lt;32&gt; bytes\"/>"
       "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n<t>a leaf text that runs well past sixteen bytes</t>",
       0, 36,
       "D doc(E averyveryverylongelementname(A averyverylongattributename2=a value that is longer than sixteen & "
       "more than <32> bytes), E t(T content=a leaf text that runs well past sixteen bytes))"},
      {"long run ending in a bad byte", "<a                   x=\"1\"                    \t/>", 2, 0, "D doc(E a(A x=1))"},
      {"long attribute name ending in a bad byte", "<a abcdefghijklmnopqrstuvwxyz-=\"1\"/>", 3, 0, "D doc(E a)"},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Has to be null again for each case, or the parse would add its nodes to an existing
    // document.
    DomNode* root = nullptr;
    ParseResult result = Parse(c.xml, &root);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(Outline(root), c.tree);
    RemoveDocument(root);
  }
}

// The space before the equals sign gives code 3. The line is 1 because the feed after "<app>" is
// not counted and the one after "<a/>" is.
TEST_F(XmlReaderTest, SyntaxErrorShowsBothBoxes) {
  DomNode* root = nullptr;
  Parse("<app>\n<a/>\n<b x =\"1\"/></app>", &root);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error #7521: Can't parse document",
                                               "Error #7522: Parsing error# 3, Line# 1"}));
  // Stops the test here if a box is missing, since the next line reads the second record by index.
  ASSERT_EQ(platform::RecordedMessages().size(), 2u);
  EXPECT_EQ(platform::RecordedMessages()[1].caption, "Error #7522");
}

// A text that simply ends raises only the box with the code and line, while too deep a nesting
// raises the general box before it.
TEST_F(XmlReaderTest, UnterminatedAndTooDeepBoxes) {
  DomNode* root = nullptr;
  Parse("<app>\n<a/>\n<b", &root);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error #7522: Parsing error# 1, Line# 1"}));
  // Without this the check after the next parse, which must raise nothing, would still find the
  // first box.
  platform::ClearRecordedMessages();
  Parse("<a/>", &root);
  EXPECT_TRUE(Boxes().empty());
  // Eight levels below the root are allowed, so the ninth opening tag is the one refused.
  Parse("<a><a><a><a><a><a><a><a><a>", &root);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error #7521: Can't parse document",
                                               "Error #7522: Parsing error# 5, Line# 0"}));
}

TEST_F(XmlReaderTest, ParsesAddToAGivenDocumentAndRestartLineCounts) {
  DomNode* root = CreateDocument("config");
  SetAttribute(root, "AppRootDir", "http://127.0.0.1/");
  // The root is already set, so the name "doc" that Parse passes is not used: the document stays
  // "config", keeps its attribute, and the parsed elements follow it.
  ParseResult first = Parse("\n\n<app name=\"n\"/>", &root);
  EXPECT_EQ(first.line, 2);
  ParseResult second = Parse("<extra/>\n<", &root);
  EXPECT_EQ(second.code, 1);
  // The count starts again for each parse: one line feed was passed here, and the two of the first
  // parse are not added.
  EXPECT_EQ(second.line, 1);
  EXPECT_EQ(Outline(root), "D config(A AppRootDir=http://127.0.0.1/, E app(A name=n), E extra)");
  EXPECT_EQ(GetDocumentCount(), 1);
}

TEST_F(XmlReaderTest, TextIsChangedInPlaceAndNodesOwnTheirCopies) {
  char text[] = "<a v=\"1\">hi</a>";
  DomNode* root = nullptr;
  // The result may be null when the returned code is enough.
  ASSERT_EQ(ParseDocument("doc", text, &root, nullptr), 0);
  EXPECT_EQ(std::string(text, 2), "<a");
  EXPECT_EQ(text[2], '\0');  // the name ends where the space was
  // Overwrites the caller's whole text, its ending NUL included. A node still pointing into it
  // would show Z in the outline.
  std::fill(std::begin(text), std::end(text), 'Z');
  EXPECT_EQ(Outline(root), "D doc(E a(A v=1, T content=hi))");
  EXPECT_EQ(root->nameView(), "doc");
}

// A parsed node's value set in place, up to its whole capacity without a
// NUL, still reads back as a C string of those bytes, and no other node
// changes; past its capacity the node grows as any node does. The same
// holds where white space between the tags made the document keep only its
// nodes' bytes.
TEST_F(XmlReaderTest, ValuesSetOnParsedNodesStayTheirOwn) {
  // White space between tags makes no node, so this much of it makes the text far larger than what
  // the nodes need, which is what brings the document to keep only their bytes.
  const std::string padding(256 * 1024, ' ');
  // There is no space between the value of w and the name b, so a write one byte too long into w
  // would reach the neighbour's name most directly.
  const std::string head = "<app v=\"1234\" w=\"x\"b=\"y\" e=\"&lt;&gt;\"><t>text</t>";
  const std::string tail = "<script>f(){}</script></app>";
  const struct {
    const char* label;
    std::string xml;
    // Whether the document should hold fewer bytes than the text and its NUL.
    bool compacted;
  } texts[] = {{"whole copy", head + tail, false}, {"nodes' bytes only", head + padding + tail, true}};
  struct SetCase {
    const char* label;
    const char* element;    // "app" or a child of it
    const char* attribute;  // null: the element's text
    std::string bytes;      // set as they are
    const char* tree;
  };
  // A value's capacity is its length and its NUL. "1234" therefore takes the five bytes "WXYZ?" in
  // place, and the decoded "<>" takes three although its source "&lt;&gt;" was longer. The last
  // row goes past that limit on purpose.
  const SetCase cases[] = {
      {"value to its capacity", "app", "v", "WXYZ?",
       "D doc(E app(A v=WXYZ?, A w=x, A b=y, A e=<>, E t(T content=text), E script(T content=f(){})))"},
      {"value followed at once by a name", "app", "w", "QQ",
       "D doc(E app(A v=1234, A w=QQ, A b=y, A e=<>, E t(T content=text), E script(T content=f(){})))"},
      {"decoded value", "app", "e", "abc",
       "D doc(E app(A v=1234, A w=x, A b=y, A e=abc, E t(T content=text), E script(T content=f(){})))"},
      {"leaf text", "t", nullptr, "words",
       "D doc(E app(A v=1234, A w=x, A b=y, A e=<>, E t(T content=words), E script(T content=f(){})))"},
      {"script text", "script", nullptr, "g(){}X",
       "D doc(E app(A v=1234, A w=x, A b=y, A e=<>, E t(T content=text), E script(T content=g(){}X)))"},
      {"shorter value with its NUL", "app", "v", std::string("ab\0", 3),
       "D doc(E app(A v=ab, A w=x, A b=y, A e=<>, E t(T content=text), E script(T content=f(){})))"},
      {"value past its capacity", "app", "v", "a value longer than before",
       "D doc(E app(A v=a value longer than before, A w=x, A b=y, A e=<>, E t(T content=text), "
       "E script(T content=f(){})))"},
  };
  for (const auto& text : texts) {
    for (const SetCase& c : cases) {
      SCOPED_TRACE(std::string(text.label) + ": " + c.label);
      DomNode* root = nullptr;
      ASSERT_EQ(Parse(text.xml, &root).code, kParseOk);
      // Shows that the two texts really take the two different ways; otherwise the second half of
      // the loop would only repeat the first.
      EXPECT_EQ(ArenaOf(root)->sourceCopyBytes < text.xml.size() + 1, text.compacted);
      DomNode* app = FindChildElement(root, "app");
      DomNode* element = std::strcmp(c.element, "app") == 0 ? app : FindChildElement(app, c.element);
      DomNode* node = c.attribute != nullptr ? FindAttribute(element, c.attribute) : FindText(element);
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(SetNodeValue(node, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), kOk);
      // Both sides are cut at their first NUL, so "ab" set with its NUL as three bytes compares as
      // "ab", and a value set without a NUL must still end in the right place.
      EXPECT_EQ(std::string(node->value()), std::string(c.bytes.c_str()));
      // The outline covers the whole tree, so a value that ran over into another node's name or
      // value would show here.
      EXPECT_EQ(Outline(root), c.tree);
      RemoveDocument(root);
    }
  }
}

// A downloaded text that is mostly markup the reader drops keeps, for as
// long as its document lives, about the bytes its nodes count against the
// ceiling and not the text; its nodes read as from any parse, a failed one
// too, and nodes of an earlier parse into the same document keep theirs.
TEST_F(XmlReaderTest, DroppedMarkupIsNotKeptWithTheDocument) {
  // Large enough that keeping the text by mistake could not hide behind the small number of bytes
  // the nodes need.
  const std::string filler(1024 * 1024, 'm');
  const std::string spaces(1024 * 1024, ' ');
  const std::string nodes = "<app name=\"n\" w=\"&amp;x\"><t>text</t><script>f(){}</script></app>";
  const struct {
    const char* label;
    std::string xml;
    int code;
    const char* tree;
  } cases[] = {
      {"comment", "<!--" + filler + "-->" + nodes, kParseOk,
       "D doc(E app(A name=n, A w=&x, E t(T content=text), E script(T content=f(){})))"},
      {"processing instruction", "<?x " + filler + "?>" + nodes, kParseOk,
       "D doc(E app(A name=n, A w=&x, E t(T content=text), E script(T content=f(){})))"},
      {"declaration", "<!DOCTYPE " + filler + ">" + nodes, kParseOk,
       "D doc(E app(A name=n, A w=&x, E t(T content=text), E script(T content=f(){})))"},
      {"white space between tags", "<app name=\"n\">" + spaces + "<t>text</t>" + spaces + "</app>", kParseOk,
       "D doc(E app(A name=n, E t(T content=text)))"},
      {"mixed-content text", "<app>" + filler + "<t x=\"1\"/>" + filler + "</app>", kParseOk,
       "D doc(E app(E t(A x=1)))"},
      {"a failed parse", "<app name=\"n\"><!--" + filler + "--><t>text</t><b x =\"1\"/></app>", 3,
       "D doc(E app(A name=n, E t(T content=text), E b))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t before = DocumentHeapBytesInUse();
    DomNode* root = nullptr;
    EXPECT_EQ(Parse(c.xml, &root).code, c.code);
    // What this one document adds to the heap count. It is measured from a fresh reading in each
    // case, so earlier contents do not matter.
    const size_t counted = DocumentHeapBytesInUse() - before;
    // The real size of the kept copy must not exceed what was counted for it, or a document could
    // hold much more memory than the ceiling sees.
    EXPECT_LE(ArenaOf(root)->sourceCopyBytes, counted);
    EXPECT_EQ(Outline(root), c.tree);
    RemoveDocument(root);
    EXPECT_EQ(DocumentHeapBytesInUse(), before);
  }

  DomNode* root = nullptr;
  ASSERT_EQ(Parse("<first x=\"1\">one</first>", &root).code, kParseOk);
  const size_t firstCopy = ArenaOf(root)->sourceCopyBytes;
  // A short text that is nearly all nodes is kept whole, with its NUL.
  EXPECT_EQ(firstCopy, std::strlen("<first x=\"1\">one</first>") + 1);
  ASSERT_EQ(Parse("<!--" + filler + "--><second y=\"2\">two</second>", &root).code, kParseOk);
  // The comment in the second text alone is 1 MiB, yet the kept bytes may grow by less than 1024.
  EXPECT_LT(ArenaOf(root)->sourceCopyBytes, firstCopy + 1024);
  EXPECT_EQ(Outline(root), "D doc(E first(A x=1, T content=one), E second(A y=2, T content=two))");
  RemoveDocument(root);
}

// Parsed nodes count against the ceiling as the same nodes inserted one by
// one, and give their bytes back when deleted or with their document.
TEST_F(XmlReaderTest, ParsedNodesCountAsInsertedOnes) {
  const size_t before = DocumentHeapBytesInUse();
  DomNode* built = CreateDocument("doc");
  DomNode* a = InsertChild(built, -1, NodeKind::kElement, "a", ValueType::kContainer, 0, nullptr);
  // The sizes given for text values include the NUL: 2 for "1", and 3 for "hi" below.
  InsertChild(a, -1, NodeKind::kAttribute, "x", ValueType::kText, 2, "1");
  DomNode* b = InsertChild(a, -1, NodeKind::kElement, "b", ValueType::kContainer, 0, nullptr);
  InsertChild(b, -1, NodeKind::kText, "content", ValueType::kText, 3, "hi");
  const size_t builtBytes = DocumentHeapBytesInUse() - before;
  RemoveDocument(built);

  DomNode* root = nullptr;
  ASSERT_EQ(Parse("<a x=\"1\"><b>hi</b></a>", &root).code, kParseOk);
  // The same tree must cost the same whether it was parsed or built, so the ceiling treats both
  // alike.
  EXPECT_EQ(DocumentHeapBytesInUse() - before, builtBytes);
  // Deleting "a" takes its attribute, "b" and the text with it, which is why only the root's bytes
  // remain counted.
  ASSERT_EQ(DeleteNode(FindChild(root, "a")), kOk);
  EXPECT_EQ(DocumentHeapBytesInUse() - before, 40u + 4);  // the root "doc" alone
  // Blocks given back are used again by new nodes of the document.
  EXPECT_NE(InsertChild(root, -1, NodeKind::kElement, "c", ValueType::kContainer, 0, nullptr), nullptr);
  EXPECT_EQ(Outline(root), "D doc(E c)");
  RemoveDocument(root);
  EXPECT_EQ(DocumentHeapBytesInUse(), before);
}

TEST_F(XmlReaderTest, NullTextAndNoMemory) {
  DomNode* root = nullptr;
  // Starts with values the parse does not produce here, so the checks show that both fields can be
  // trusted only after it has written them.
  ParseResult result{7, 7};
  // A null text fails before a document is made and raises no box.
  EXPECT_EQ(ParseDocument("doc", nullptr, &root, &result), 1);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(root, nullptr);
  EXPECT_TRUE(Boxes().empty());

  // Not even the root fits, so no document comes into being and the caller's root stays null.
  SetDocumentHeapCeiling(0);
  char text[] = "<a/>";
  EXPECT_EQ(ParseDocument("doc", text, &root, &result), 1);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Box: Out of memory", "Error #7520: Can't create document node"}));

  // Room for the root and one element: the second element cannot be made.
  platform::ClearRecordedMessages();
  // A node counts 40 bytes plus its name with the NUL. The root "doc" takes 44 and "a" takes 42,
  // which uses up all 86 and leaves nothing for "b".
  SetDocumentHeapCeiling(40 + 4 + 40 + 2);
  char more[] = "<a/>\n<b/>";
  // Unlike a root that cannot be made, which gives 1, an element that cannot be made gives 6, and
  // the document with its earlier nodes is handed back.
  EXPECT_EQ(ParseDocument("doc", more, &root, &result), 6);
  EXPECT_EQ(result.line, 1);
  EXPECT_EQ(Outline(root), "D doc(E a)");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Box: Out of memory", "Error #7521: Can't parse document",
                                               "Error #7522: Parsing error# 6, Line# 1"}));
}

}  // namespace
}  // namespace tovrel
