/*
 * Builds small document trees through the real tree calls and checks them in three ways: by the
 * text outline of a subtree, by the raw sibling and parent links, and by the exact number of heap
 * bytes in use. The document list, the heap and its ceiling live outside the fixture, which
 * neither sets them up nor clears them itself. Tests that count documents or bytes from zero
 * therefore need an empty list and heap when they start. A node that outgrows its block moves to a
 * new one, so a pointer held across a growing write must be taken again from the call.
 */
#include "documents/dom_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "tests/documents/tree_outline.h"

namespace tovrel {
namespace {

using testing::Outline;

class DomTreeTest : public ::testing::Test {
 protected:
  // Appends, since position -1 means after the last child. The result is passed on unchecked, so a
  // refused insert reaches the caller as null; the ceiling test relies on seeing that.
  DomNode* Element(DomNode* parent, std::string_view name) {
    return InsertChild(parent, -1, NodeKind::kElement, name, ValueType::kContainer, 0, nullptr);
  }
  // Uses EXPECT rather than ASSERT because a function that returns a value cannot contain the
  // early return of ASSERT. After a failure the test goes on with whatever pointer is left in
  // node.
  DomNode* Attribute(DomNode* parent, std::string_view name, const char* value) {
    DomNode* node = nullptr;
    EXPECT_EQ(SetAttribute(parent, name, value, &node), kOk);
    return node;
  }
};

// One insert into a parent that already has some children. Position -1 appends, 0 puts the node
// first, and n puts it after the n-th child: with a, b, c and position 1 the order becomes a, new,
// b, c. The highest valid position is the number of children.
struct InsertCase {
  const char* label;
  int childrenBefore;  // elements a, b, c... already there
  int position;
  const char* expected;  // outline, or nullptr when the insert must fail
};

TEST_F(DomTreeTest, InsertChildPositions) {
  const InsertCase cases[] = {
      {"append to empty", 0, -1, "E p(E new)"},
      {"first into empty", 0, 0, "E p(E new)"},
      {"after first of empty fails", 0, 1, nullptr},
      {"append", 3, -1, "E p(E a, E b, E c, E new)"},
      {"first", 3, 0, "E p(E new, E a, E b, E c)"},
      {"after first", 3, 1, "E p(E a, E new, E b, E c)"},
      {"after last", 3, 3, "E p(E a, E b, E c, E new)"},
      {"past the end fails", 3, 4, nullptr},
      {"below -1 fails", 3, -2, nullptr},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.label);
    DomNode* root = CreateDocument("doc");
    DomNode* parent = Element(root, "p");
    // Names the children by index, so i = 0, 1, 2 gives a, b, c, matching the expected outlines.
    for (int i = 0; i < c.childrenBefore; ++i) Element(parent, std::string(1, static_cast<char>('a' + i)));
    std::string before = Outline(parent);
    // Outline and byte count are taken just before the insert, so a refused position can be shown
    // to have linked nothing and kept no block.
    size_t bytesBefore = DocumentHeapBytesInUse();
    DomNode* node = InsertChild(parent, c.position, NodeKind::kElement, "new", ValueType::kContainer, 0, nullptr);
    if (c.expected == nullptr) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(Outline(parent), before);
      EXPECT_EQ(DocumentHeapBytesInUse(), bytesBefore);
    } else {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(Outline(parent), c.expected);
    }
    // The same document name is used by the next case, so this one is removed first.
    RemoveDocument(root);
  }
}

TEST_F(DomTreeTest, AppendAfterInsertAfterLastGoesLast) {
  DomNode* root = CreateDocument("doc");
  Element(root, "a");
  // Position 1 with one child present means after the last, so this path has to move the parent's
  // last-child link as an append does. With a stale link the following append of c would go after
  // a and lose b or misplace it.
  ASSERT_NE(InsertChild(root, 1, NodeKind::kElement, "b", ValueType::kContainer, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastChild(root)->nameView(), "b");
  Element(root, "c");
  EXPECT_EQ(Outline(root), "D doc(E a, E b, E c)");
}

TEST_F(DomTreeTest, ValuesAreCopiedAndCounted) {
  DomNode* root = CreateDocument("doc");
  size_t before = DocumentHeapBytesInUse();
  char text[] = "abc";
  // The size 4 covers the three letters and the NUL; the caller counts the terminator for text
  // values.
  DomNode* attribute = InsertChild(root, -1, NodeKind::kAttribute, "ab", ValueType::kText, 4, text);
  // Changing the source after the insert shows that the node holds its own copy.
  text[0] = 'X';
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->textView(), "abc");
  // The device's layout: 40 fixed bytes, "ab" and its NUL, 4 value bytes, one spare.
  EXPECT_EQ(DocumentHeapBytesInUse() - before, 40u + 3 + 4 + 1);

  const unsigned char bytes[] = {0, 1, 2, 0xff};
  before = DocumentHeapBytesInUse();
  DomNode* binary = InsertChild(root, -1, NodeKind::kAttribute, "b!", ValueType::kBinary, 4, bytes);
  // A binary value gets no spare byte: 40 + 3 + 4 = 47, against 48 for the text value of the same
  // size above.
  EXPECT_EQ(DocumentHeapBytesInUse() - before, 40u + 3 + 4);
  char out[4];
  ValueType type = ValueType::kText;
  // Reading a value needs room for all of it: 3 bytes are refused for a 4-byte value instead of
  // giving a shortened copy.
  EXPECT_EQ(GetNodeValue(binary, out, 3, &type), kFailed);
  EXPECT_EQ(GetNodeValue(binary, out, 4, &type), kOk);
  EXPECT_EQ(type, ValueType::kBinary);
  EXPECT_EQ(std::memcmp(out, bytes, 4), 0);

  char name[3];
  // The room for a name includes its NUL, so the two characters of b! need 3 bytes.
  EXPECT_EQ(GetNodeName(binary, name, 2), kFailed);
  EXPECT_EQ(GetNodeName(binary, name, 3), kOk);
  EXPECT_STREQ(name, "b!");

  std::vector<char> copy;
  EXPECT_EQ(CopyNodeValue(binary, &copy), kOk);
  EXPECT_EQ(copy, std::vector<char>(bytes, bytes + 4));
  EXPECT_EQ(CopyNodeValue(root, &copy), kFailed);  // a container holds no value

  RemoveDocument(root);
  EXPECT_EQ(DocumentHeapBytesInUse(), 0u);
}

TEST_F(DomTreeTest, GrowingKeepsPositionLinksAndChildren) {
  DomNode* root = CreateDocument("doc");
  DomNode* element = Element(root, "e");
  Attribute(element, "first", "1");
  DomNode* middle = Attribute(element, "mid", "ab");
  Attribute(element, "last", "3");
  DomNode* before = middle;
  DomNode* grown = nullptr;
  // The upper-case name has to hit the existing attribute, and the outline below shows that the
  // stored spelling mid survives the growth.
  ASSERT_EQ(SetAttribute(element, "MID", "a much longer value", &grown), kOk);
  // The old pointer is only compared here, not followed: its node has been replaced by the grown
  // one.
  EXPECT_NE(grown, before);
  EXPECT_EQ(Outline(element), "E e(A first=1, A mid=a much longer value, A last=3)");
  // Growth allocates just what the new value needs, with no slack for later writes.
  EXPECT_EQ(grown->valueCapacity, grown->valueSize);
  ASSERT_EQ(SetAttribute(element, "mid", "x", &grown), kOk);
  EXPECT_EQ(Outline(element), "E e(A first=1, A mid=x, A last=3)");

  // A grown node with children takes them along, also as first and only child.
  DomNode* only = InsertChild(root, -1, NodeKind::kText, "content", ValueType::kText, 1, "");
  Element(only, "kid1");
  Element(only, "kid2");
  // The eleven letters and the NUL make 12 bytes against a capacity of 1, so the node must move.
  // Both children have to be attached to the new block, and the parent's last-child link has to
  // follow.
  ASSERT_EQ(SetNodeValue(only, "longer text", 12), kOk);
  EXPECT_EQ(Outline(root), "D doc(E e(A first=1, A mid=x, A last=3), T content=longer text(E kid1, E kid2))");
  // This holds only if SetNodeValue also changed the caller's pointer to the new block, since the
  // parent now links to that one.
  EXPECT_EQ(GetLastChild(root), only);
}

TEST_F(DomTreeTest, GrowingARootKeepsTheDocumentList) {
  DomNode* a = CreateDocument("a");
  DomNode* b = CreateDocument("b");
  DomNode* c = CreateDocument("c");
  // A root starts without value bytes, so any value makes it move. As the middle document, b is
  // reached from both neighbours and from the list, and all three must name the new block.
  ASSERT_EQ(SetNodeValue(b, "grown", 6), kOk);
  EXPECT_EQ(GetDocumentAt(1), b);
  EXPECT_EQ(a->nextSibling, b);
  EXPECT_EQ(c->previousSibling, b);
  // Now the last document moves. Removing it afterwards goes through the updated end of the list.
  ASSERT_EQ(SetNodeValue(c, "grown", 6), kOk);
  EXPECT_EQ(GetDocumentAt(2), c);
  EXPECT_EQ(FindDocument("c"), c);
  EXPECT_EQ(RemoveDocument(c), kOk);
  EXPECT_EQ(GetDocumentCount(), 2);
}

TEST_F(DomTreeTest, DeleteNodeAtEachPosition) {
  // The victims cover the first, a middle and the last child, which touch different links: the
  // parent's first-child link, only the siblings, and the parent's last-child link.
  const struct {
    const char* victim;
    const char* expected;
  } cases[] = {
      {"a", "D doc(E b, E c)"},
      {"b", "D doc(E a, E c)"},
      {"c", "D doc(E a, E b)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.victim);
    DomNode* root = CreateDocument("doc");
    for (const char* name : {"a", "b", "c"}) {
      DomNode* child = Element(root, name);
      // Gives every child two more levels, so that a deletion has a whole subtree to free and not
      // just one node.
      Attribute(Element(child, "inner"), "k", "v");
    }
    ASSERT_EQ(DeleteNode(FindChild(root, c.victim)), kOk);
    // Each kept child still has its own subtree.
    std::string outline = Outline(root);
    // Every inner subtree prints as the same 16 characters; cutting them out leaves the plain
    // child list to compare with the expected text.
    size_t pos;
    while ((pos = outline.find("(E inner(A k=v))")) != std::string::npos) outline.erase(pos, 16);
    EXPECT_EQ(outline, c.expected);
    RemoveDocument(root);
  }
  // With all three documents removed, any byte still counted would belong to a deleted node that
  // was not freed.
  EXPECT_EQ(DocumentHeapBytesInUse(), 0u);
  EXPECT_EQ(DeleteNode(nullptr), kFailed);
}

TEST_F(DomTreeTest, DocumentListKeepsLoadOrder) {
  DomNode* first = CreateDocument("one");
  DomNode* second = CreateDocument("two");
  DomNode* third = CreateDocument("three");
  ASSERT_EQ(GetDocumentCount(), 3);
  EXPECT_EQ(FindDocument("two"), second);
  // Document names are compared with case, unlike attribute names.
  EXPECT_EQ(FindDocument("Two"), nullptr);

  EXPECT_EQ(RemoveDocument(second), kOk);
  EXPECT_EQ(GetDocumentCount(), 2);
  char name[8];
  // Indexes close up after a removal: three moves from index 2 to index 1, and 2 is now past the
  // end.
  EXPECT_EQ(GetDocumentName(2, name, sizeof name), kFailed);
  EXPECT_EQ(GetDocumentName(1, name, sizeof name), kOk);
  EXPECT_STREQ(name, "three");
  EXPECT_EQ(GetDocumentName(1, name, 5), kFailed);  // "three" needs 6 bytes
  EXPECT_EQ(first->nextSibling, third);
  EXPECT_EQ(third->previousSibling, first);

  // A root deleted as a node leaves the list too.
  EXPECT_EQ(DeleteNode(first), kOk);
  EXPECT_EQ(GetDocumentCount(), 1);
  EXPECT_EQ(GetDocumentAt(0), third);
  // The remaining root becomes the head of the list, so its backward link must be cleared and not
  // left pointing at the freed first document.
  EXPECT_EQ(third->previousSibling, nullptr);
  EXPECT_EQ(RemoveDocument(third), kOk);
  EXPECT_EQ(GetDocumentAt(0), nullptr);
  EXPECT_EQ(RemoveDocument(nullptr), kFailed);

  // A fresh list after removing everything accepts new documents.
  DomNode* again = CreateDocument("again");
  EXPECT_EQ(GetDocumentAt(0), again);
  EXPECT_EQ(GetDocumentCount(), 1);
}

TEST_F(DomTreeTest, CloseDocumentHeapDropsEverything) {
  CreateDocument("a");
  Element(CreateDocument("b"), "x");
  EXPECT_GT(DocumentHeapBytesInUse(), 0u);
  // Closes the heap while two documents are still in it, so the call itself has to empty the
  // document list; otherwise the list would lead to freed roots.
  EXPECT_EQ(CloseDocumentHeap(), kOk);
  EXPECT_EQ(GetDocumentCount(), 0);
  EXPECT_EQ(DocumentHeapBytesInUse(), 0u);
  EXPECT_EQ(FindDocument("a"), nullptr);
}

TEST_F(DomTreeTest, NameSearchesFollowTheirBuffersAndCase) {
  DomNode* root = CreateDocument("doc");
  // Child searches find names of up to 34 characters. The element with 35 is inserted all the
  // same, but looking for its name gives null.
  std::string name34(34, 'n');
  std::string name35(35, 'n');
  Element(root, name34);
  Element(root, name35);
  DomNode* first = Element(root, "Item");
  DomNode* second = Element(root, "item");
  Attribute(first, "Caption", "x");
  // Attribute searches have a longer limit: 127 characters are found and 128 are not.
  std::string attr127(127, 'a');
  std::string attr128(128, 'a');
  Attribute(first, attr127, "ok");
  InsertChild(first, -1, NodeKind::kAttribute, attr128, ValueType::kText, 3, "no");

  EXPECT_NE(FindChild(root, name34), nullptr);
  EXPECT_EQ(FindChild(root, name35), nullptr);
  // Item and item are different children to a child search, while CAPTION below finds the
  // attribute Caption.
  EXPECT_EQ(FindChild(root, "Item"), first);
  EXPECT_EQ(FindChild(root, "item"), second);
  EXPECT_EQ(FindNextSiblingByName(first, "item"), second);
  // A sibling search starts after the given node, so it does not come back to the Item that stands
  // before it.
  EXPECT_EQ(FindNextSiblingByName(second, "Item"), nullptr);

  EXPECT_NE(FindAttribute(first, "CAPTION"), nullptr);
  EXPECT_NE(FindAttribute(first, attr127), nullptr);
  EXPECT_EQ(FindAttribute(first, attr128), nullptr);
  EXPECT_EQ(FindAttribute(first, "missing"), nullptr);
  EXPECT_EQ(FindAttribute(root, "Item"), nullptr);  // elements are not attributes
  EXPECT_EQ(FindAttribute(nullptr, "x"), nullptr);
}

// A configuration's pair "app=1" is an attribute of the root, before the
// downloaded `app` element: the element searches pass it (and text) over.
TEST_F(DomTreeTest, ElementSearchesPassOverAttributesAndTextsOfTheName) {
  DomNode* root = CreateDocument("doc");
  Attribute(root, "app", "1");
  InsertChild(root, -1, NodeKind::kText, "app", ValueType::kText, 2, "t");
  EXPECT_EQ(FindChildElement(root, "app"), nullptr);
  DomNode* app = Element(root, "app");
  DomNode* other = Element(root, "menu");
  // This attribute stands between the two menu elements, so the sibling search from the first has
  // to step over it to reach the second.
  Attribute(root, "menu", "late");
  DomNode* menu = Element(root, "menu");
  EXPECT_EQ(FindChildElement(root, "app"), app);
  EXPECT_NE(FindChild(root, "app"), app);  // the search of any kind still takes the first
  EXPECT_EQ(FindNextSiblingElement(other, "menu"), menu);
  EXPECT_EQ(FindNextSiblingElement(menu, "menu"), nullptr);
  EXPECT_EQ(FindChildElement(nullptr, "app"), nullptr);
}

TEST_F(DomTreeTest, TheReserveIsLeftForItsDocumentAlone) {
  // The ceiling is set relative to the bytes already in use, which leaves 16,000 free whatever is
  // there at the start.
  SetDocumentHeapCeiling(DocumentHeapBytesInUse() + 16'000);
  SetDocumentHeapReserve("Menu", 1'000);
  DomNode* other = CreateDocument("Other");
  ASSERT_NE(other, nullptr);
  const std::string block(100, 'x');
  // Fills the heap until an insert is refused. Each attribute takes 40 + 2 + 101 + 1 = 144 bytes,
  // and the document Other must be stopped before it enters the 1,000 kept for Menu.
  while (InsertChild(other, -1, NodeKind::kAttribute, "a", ValueType::kText, 101, block.c_str()) != nullptr) {
  }
  EXPECT_GE(GetDocumentHeapCeiling() - DocumentHeapBytesInUse(), 1'000u);
  DomNode* menu = CreateDocument("Menu");
  ASSERT_NE(menu, nullptr);
  int taken = 0;
  while (InsertChild(menu, -1, NodeKind::kAttribute, "a", ValueType::kText, 101, block.c_str()) != nullptr) ++taken;
  // At least 1,000 bytes are left, of which the Menu root takes 40 + 5 = 45. The remaining 955
  // hold six blocks of 144, which is 864 bytes.
  EXPECT_GE(taken, 6);
  // The document the reserve is meant for may use it up: the loop ends only when less than one
  // more block is free.
  EXPECT_LE(GetDocumentHeapCeiling() - DocumentHeapBytesInUse(), 200u);
  SetDocumentHeapReserve("", 0);
}

TEST_F(DomTreeTest, ChildSearchesStopAtAForeignChild) {
  DomNode* root = CreateDocument("doc");
  DomNode* a = Element(root, "a");
  DomNode* b = Element(root, "b");
  DomNode* text = InsertChild(a, -1, NodeKind::kText, "content", ValueType::kText, 2, "t");
  // Placed after the text node, so a search for it has to pass that node first.
  Attribute(a, "late", "v");
  // A child whose parent link names another node ends the attribute and text searches.
  text->parent = b;
  EXPECT_EQ(FindText(a), nullptr);
  EXPECT_EQ(FindAttribute(a, "late"), nullptr);
  // Restoring the link makes both searches succeed again, which shows that the parent link alone
  // had stopped them.
  text->parent = a;
  EXPECT_EQ(FindText(a), text);
  EXPECT_NE(FindAttribute(a, "late"), nullptr);
}

TEST_F(DomTreeTest, FindElementByNameInDocumentOrder) {
  DomNode* root = CreateDocument("doc");
  DomNode* app = Element(root, "app");
  DomNode* frame = Element(app, "frame");
  Attribute(frame, "name", "main");
  DomNode* panel = Element(frame, "panel");
  DomNode* deep = Element(panel, "button");
  // The attribute's own name matches in any case, but the value looked for must match exactly, as
  // the search for OK shows.
  Attribute(deep, "NAME", "ok");
  DomNode* later = Element(app, "button");
  Attribute(later, "name", "ok");
  DomNode* longName = Element(app, "label");
  Attribute(longName, "name", std::string(127, 'x').c_str());
  DomNode* tooLong = Element(app, "label");
  Attribute(tooLong, "name", std::string(128, 'y').c_str());

  // Two buttons carry the value ok. The deeper one wins because the whole subtree of frame comes
  // before the later child of app.
  EXPECT_EQ(FindElementByName(root, "ok"), deep);
  EXPECT_EQ(FindElementByName(frame, "ok"), deep);
  EXPECT_EQ(FindElementByName(panel, "ok"), deep);
  EXPECT_EQ(FindElementByName(deep, "ok"), nullptr);  // only below the node
  EXPECT_EQ(FindElementByName(root, "OK"), nullptr);
  EXPECT_EQ(FindElementByName(root, "main"), frame);
  EXPECT_EQ(FindElementByName(root, std::string(127, 'x')), longName);
  EXPECT_EQ(FindElementByName(root, std::string(128, 'y')), nullptr);
  EXPECT_EQ(FindElementByName(root, ""), nullptr);
  // The search does not wander past the node it starts from.
  EXPECT_EQ(FindElementByName(frame, std::string(127, 'x')), nullptr);
}

TEST_F(DomTreeTest, AttributeReadsThroughBoundedBuffers) {
  DomNode* root = CreateDocument("doc");
  DomNode* e = Element(root, "e");
  Attribute(e, "long", std::string(25, 'v').c_str());
  Attribute(e, "fits", std::string(19, 'v').c_str());
  // A null value still creates the attribute, with a value size of 0, and it reads back as an
  // empty string with success.
  Attribute(e, "empty", nullptr);

  // Starts with old content so that the empty string after a failed read shows the call cleared
  // the buffer.
  char buffer[20] = "junk";
  EXPECT_EQ(GetAttribute(e, "long", buffer, sizeof buffer), kFailed);
  EXPECT_STREQ(buffer, "");
  // Nineteen characters and the NUL fill the 20 bytes exactly.
  EXPECT_EQ(GetAttribute(e, "fits", buffer, sizeof buffer), kOk);
  EXPECT_EQ(std::string(buffer), std::string(19, 'v'));
  std::strcpy(buffer, "junk");
  EXPECT_EQ(GetAttribute(e, "absent", buffer, sizeof buffer), kFailed);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetAttribute(e, "empty", buffer, sizeof buffer), kOk);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(FindAttribute(e, "empty")->valueSize, 0u);

  std::string out = "junk";
  // The limit for the string form counts the NUL as well: 25 characters need 26. A failed read
  // empties the string too.
  EXPECT_EQ(GetAttribute(e, "long", out, 25), kFailed);
  EXPECT_EQ(out, "");
  EXPECT_EQ(GetAttribute(e, "long", out, 26), kOk);
  EXPECT_EQ(out, std::string(25, 'v'));
}

TEST_F(DomTreeTest, BoolAndIntAttributes) {
  // Only the word true, in any case and without a trailing space, gives true. Integers allow
  // leading spaces and a sign, stop at the first other character and are clamped to the int range,
  // so nineteen nines give 2147483647. A present value without digits is found and reads as 0.
  const struct {
    const char* value;  // nullptr: attribute absent
    bool boolean;
    int integer;
    bool found;
  } cases[] = {
      {"true", true, 0, true},
      {"TRUE", true, 0, true},
      {"yes", false, 0, true},
      {"true ", false, 0, true},
      {"42", false, 42, true},
      {"  -17px", false, -17, true},
      {"+8", false, 8, true},
      {"abc", false, 0, true},
      {"9999999999999999999", false, 2147483647, true},
      {"-999999999999999999", false, -2147483647 - 1, true},
      {"12345678901234567890", false, 0, false},  // 20 characters do not fit
      {nullptr, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    DomNode* root = CreateDocument("doc");
    DomNode* e = Element(root, "e");
    if (c.value != nullptr) Attribute(e, "v", c.value);
    // Starts as the opposite of the expected answer, so the check passes only if the call writes
    // it.
    bool found = !c.found;
    EXPECT_EQ(GetBoolAttribute(e, "V"), c.boolean);
    EXPECT_EQ(GetIntAttribute(e, "v", &found), c.integer);
    EXPECT_EQ(found, c.found);
    RemoveDocument(root);
  }
}

TEST_F(DomTreeTest, BinaryAttributesReplaceInPlaceOrGrow) {
  DomNode* root = CreateDocument("doc");
  const int bounds[4] = {1, 2, 3, 4};
  DomNode* node = nullptr;
  ASSERT_EQ(SetBinaryAttribute(root, "CompBounds!", bounds, sizeof bounds, &node), kOk);
  EXPECT_EQ(node->valueType, ValueType::kBinary);
  DomNode* same = nullptr;
  // Eight bytes fit the capacity left by the first sixteen, so the node stays where it is and only
  // its size changes.
  ASSERT_EQ(SetBinaryAttribute(root, "CompBounds!", bounds, 8, &same), kOk);
  EXPECT_EQ(same, node);
  EXPECT_EQ(same->valueSize, 8u);
  const int more[6] = {};
  // Twenty-four bytes exceed the capacity of sixteen and the attribute is replaced. From here on
  // same is the pointer to use, not node.
  ASSERT_EQ(SetBinaryAttribute(root, "CompBounds!", more, sizeof more, &same), kOk);
  EXPECT_EQ(same->valueSize, sizeof more);
  EXPECT_EQ(Outline(root), "D doc(A CompBounds![24])");
}

TEST_F(DomTreeTest, CeilingRefusesAndLeavesTheTreeUnchanged) {
  DomNode* root = CreateDocument("doc");
  DomNode* e = Element(root, "e");
  DomNode* attribute = Attribute(e, "a", "short");
  SetDocumentHeapCeiling(DocumentHeapBytesInUse() + 40 + 2);  // room for one empty element "x"
  std::string before = Outline(root);
  size_t bytes = DocumentHeapBytesInUse();

  // One character more than the free room allows: 40 + 3 = 43 bytes against 42.
  EXPECT_EQ(InsertChild(e, -1, NodeKind::kElement, "xy", ValueType::kContainer, 0, nullptr), nullptr);
  EXPECT_EQ(SetAttribute(e, "a", "a value that no longer fits"), kFailed);
  EXPECT_EQ(SetAttribute(e, "new", "v"), kFailed);
  EXPECT_EQ(CreateDocument("another"), nullptr);
  EXPECT_EQ(Outline(root), before);
  // The old node must still be in place after a refused growth, at the same address, so the new
  // block has to be obtained before the old one is given up.
  EXPECT_EQ(FindAttribute(e, "a"), attribute);
  EXPECT_EQ(DocumentHeapBytesInUse(), bytes);
  EXPECT_EQ(GetDocumentCount(), 1);

  const auto& boxes = platform::RecordedMessages();
  // One box for each of the four refused calls above.
  ASSERT_EQ(boxes.size(), 4u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, "Out of memory");
    EXPECT_EQ(box.caption, "");
    EXPECT_EQ(box.icon, platform::MessageIcon::kInformation);
  }
  // Exactly at the ceiling still fits; a value shrinking in place needs nothing.
  EXPECT_NE(Element(e, "x"), nullptr);
  EXPECT_EQ(SetAttribute(e, "a", "tiny"), kOk);
  EXPECT_EQ(DocumentHeapBytesInUse(), GetDocumentHeapCeiling());
  // Freed bytes can be used again.
  ASSERT_EQ(DeleteNode(FindChild(e, "x")), kOk);
  EXPECT_NE(Element(e, "y"), nullptr);
}

TEST_F(DomTreeTest, AllocateNodeGivesZeroFilledCountedBlocks) {
  size_t before = DocumentHeapBytesInUse();
  // The lengths are taken as given, without adding a NUL to the name; only the spare byte of a
  // text value comes on top.
  DomNode* node = AllocateNode(6, ValueType::kText, 10);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->nameLength, 6u);
  EXPECT_EQ(node->valueCapacity, 10u);
  EXPECT_EQ(node->parent, nullptr);
  EXPECT_EQ(node->firstChild, nullptr);
  // Name, value and spare byte lie one after another, so one run of 17 bytes from the name covers
  // them all.
  for (uint32_t i = 0; i < 6 + 10 + 1; ++i) EXPECT_EQ(node->name()[i], 0) << i;
  EXPECT_EQ(DocumentHeapBytesInUse() - before, 40u + 6 + 10 + 1);
  // The node was never linked to a parent or the document list, so it is freed directly.
  EXPECT_EQ(FreeSubtree(node), kOk);
  EXPECT_EQ(DocumentHeapBytesInUse(), before);
}

TEST_F(DomTreeTest, BlocksOfEverySizeKeepTheirBytes) {
  // Sizes on both sides of every kind of block the heap hands out.
  const uint32_t sizes[] = {0, 1, 7, 8, 9, 900, 1000, 1024, 1025, 1200, 3000, 8191, 16000, 16384, 16385, 70000, 200000};
  DomNode* root = CreateDocument("sizes");
  DomNode* other = CreateDocument("other");
  std::vector<std::pair<DomNode*, char>> live;
  // An ASSERT inside the lambda leaves only the lambda, not the test.
  auto add = [&](DomNode* parent, uint32_t size, char fill) {
    std::string value(size, fill);
    DomNode* node = InsertChild(parent, -1, NodeKind::kAttribute, "v", ValueType::kBinary, size, value.data());
    ASSERT_NE(node, nullptr);
    live.push_back({node, fill});
  };
  // Each block gets its own fill byte, 3 rounds of 17 sizes or 51 different values, so bytes
  // overwritten by a neighbour show up in the final comparison.
  char fill = 'a';
  for (int round = 0; round < 3; ++round) {
    // The second round goes into the other document, so blocks of both lie in the same heap while
    // freed ones are used again.
    for (uint32_t size : sizes) add(round == 1 ? other : root, size, fill++);
    // Free every other node, then grow some of the rest into new blocks.
    for (size_t i = 0; i < live.size(); i += 2) ASSERT_EQ(DeleteNode(live[i].first), kOk);
    // Keeps the survivors at the odd indexes; the pointers at the even ones are dead after the
    // deletions.
    std::vector<std::pair<DomNode*, char>> kept;
    for (size_t i = 1; i < live.size(); i += 2) kept.push_back(live[i]);
    live = kept;
    for (size_t i = 0; i < live.size(); i += 3) {
      std::string grown(live[i].first->valueSize + 100, live[i].second);
      // The pointer inside the list is passed itself, so that it names the new block after the
      // move.
      ASSERT_EQ(SetNodeValue(live[i].first, grown.data(), static_cast<uint32_t>(grown.size())), kOk);
    }
  }
  size_t expected = (40 + 6) + (40 + 6);  // the two roots
  for (const auto& [node, c] : live) {
    ASSERT_EQ(std::string(node->value(), node->valueSize), std::string(node->valueSize, c));
    // The 2 is the name v with its NUL. The capacity is counted and not the size, because it is
    // what the block occupies.
    expected += 40 + 2 + node->valueCapacity;
  }
  EXPECT_EQ(DocumentHeapBytesInUse(), expected);
  RemoveDocument(root);
  RemoveDocument(other);
  EXPECT_EQ(DocumentHeapBytesInUse(), 0u);
}

TEST_F(DomTreeTest, VeryDeepTreesAreSearchedAndFreedWithoutRecursion) {
  // The tree needs about 200,000 times 42 bytes, some 8.4 million, so the ceiling is raised to 64
  // MiB first.
  SetDocumentHeapCeiling(size_t{64} << 20);
  DomNode* root = CreateDocument("deep");
  DomNode* node = root;
  for (int i = 0; i < 200000; ++i) node = Element(node, "e");
  Attribute(node, "name", "bottom");
  EXPECT_EQ(FindElementByName(root, "bottom"), node);
  // A search without a match has to go down all levels and back up again; one stack frame per
  // level could exhaust the stack.
  EXPECT_EQ(FindElementByName(root, "nothing"), nullptr);
  EXPECT_EQ(RemoveDocument(root), kOk);
  EXPECT_EQ(DocumentHeapBytesInUse(), 0u);
}

TEST_F(DomTreeTest, NullNodesFailEverywhere) {
  char buffer[8];
  std::vector<char> copy;
  DomNode* none = nullptr;
  EXPECT_EQ(InsertChild(nullptr, -1, NodeKind::kElement, "x", ValueType::kContainer, 0, nullptr), nullptr);
  EXPECT_EQ(GetNodeName(nullptr, buffer, sizeof buffer), kFailed);
  EXPECT_EQ(GetNodeValue(nullptr, buffer, sizeof buffer, nullptr), kFailed);
  EXPECT_EQ(CopyNodeValue(nullptr, &copy), kFailed);
  // Needs a named pointer, because this call may change the caller's pointer when a node grows.
  EXPECT_EQ(SetNodeValue(none, "x", 2), kFailed);
  EXPECT_EQ(FreeSubtree(nullptr), kFailed);
  EXPECT_EQ(SetAttribute(nullptr, "a", "b"), kFailed);
  EXPECT_EQ(FindText(nullptr), nullptr);
  EXPECT_EQ(FindChild(nullptr, "x"), nullptr);
  EXPECT_EQ(FindElementByName(nullptr, "x"), nullptr);
  EXPECT_EQ(GetFirstChild(nullptr), nullptr);
  EXPECT_EQ(GetParent(nullptr), nullptr);
}

}  // namespace
}  // namespace tovrel
