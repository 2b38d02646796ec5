// The start application end to end, driven by element name through the
// event dispatcher that a click reaches, with the Orders sample served by
// the demo server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "runtime/app_manager.h"
#include "runtime/application.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

class StartApplicationTest : public testing::RunningReaderTest {
 protected:
  void PrepareServedFiles() override {
    const std::filesystem::path samples = std::filesystem::path(TOVREL_SOURCE_DIR) / "samples" / "orders";
    std::filesystem::create_directories(ServedDirectory() / "orders");
    for (const char* file : {"Orders.xml", "orders.cfg"}) {
      std::filesystem::copy_file(samples / file, ServedDirectory() / "orders" / file);
    }
  }

  static DomNode* Element(std::string_view document, std::string_view name) {
    DomNode* element = FindElementByName(FindDocument(document), name);
    EXPECT_NE(element, nullptr) << name;
    return element;
  }
  static std::string Attribute(std::string_view document, std::string_view element, std::string_view attribute) {
    std::string value;
    GetAttribute(Element(document, element), attribute, value, 4096);
    return value;
  }
  // What a user does without windows to look at: the attribute a window
  // would have written back.
  static void Type(std::string_view document, std::string_view element, const char* text) {
    SetAttribute(Element(document, element), "text", text);
  }
  void Click(std::string_view document, std::string_view element) {
    EXPECT_EQ(DispatchEvent(Element(document, element), "ActionEvent"), EventResult::kHandled) << element;
    DeliverPostedMessages();
  }
  static std::vector<std::string> Items(std::string_view document, std::string_view combo) {
    std::vector<std::string> items;
    for (DomNode* child = GetFirstChild(Element(document, combo)); child; child = GetNextSibling(child)) {
      if (child->nameView() != "listItem") continue;
      std::string text;
      GetAttribute(child, "text", text, 256);
      items.push_back(text);
    }
    return items;
  }
  static void Choose(std::string_view document, std::string_view combo, const std::string& item) {
    std::vector<std::string> items = Items(document, combo);
    auto at = std::find(items.begin(), items.end(), item);
    ASSERT_NE(at, items.end()) << item;
    SetAttribute(Element(document, combo), "selectedItem", std::to_string(at - items.begin()).c_str());
  }
  // Boxes other than the one a frame gives when there is no content window
  // to show it in.
  static std::vector<int> UnexpectedErrors() {
    std::vector<int> numbers = ErrorNumbers();
    numbers.erase(std::remove(numbers.begin(), numbers.end(), kNoContentWindowError), numbers.end());
    return numbers;
  }
  static constexpr int kNoContentWindowError = 7034;
};

TEST_F(StartApplicationTest, LoadRunChangeExitRunUpdateDelete) {
  LoadDefaultApplication();
  ASSERT_EQ(GetCurrentAppName(), "ApplicationMenu");

  // Load: the configuration over HTTP becomes an installed application.
  Type("ApplicationMenu", "tfURL", (ServerUrl() + "/orders/orders.cfg").c_str());
  Click("ApplicationMenu", "bLoad");
  EXPECT_EQ(Items("ApplicationMenu", "cApps"), (std::vector<std::string>{"Orders"}));
  std::string root;
  GetAttribute(FindDocument("Orders"), "AppRootDir", root, 256);
  EXPECT_EQ(root, ServerUrl() + "/orders");
  EXPECT_TRUE(StoreFileExists("Orders"));

  // Run: the compressed document is enough.
  Choose("ApplicationMenu", "cApps", "Orders");
  Click("ApplicationMenu", "bRun");
  ASSERT_EQ(GetCurrentAppName(), "Orders");
  EXPECT_EQ(CountRequests("/orders/Orders.xml.gz"), 1);
  EXPECT_EQ(CountRequests("/orders/Orders.xml"), 0);

  // Change values and send an order.
  Type("Orders", "tfCustomer", "Ann Smith");
  Type("Orders", "tfQuantity", "3");
  SetAttribute(Element("Orders", "cbExpress"), "selected", "true");
  Choose("Orders", "cProduct", "Gadget");
  Click("Orders", "bSend");
  ASSERT_EQ(server_.Orders().size(), 1u);
  const demo::Order order = server_.Orders().front();
  EXPECT_EQ(order.customer, "Ann Smith");
  EXPECT_EQ(order.product, "Gadget");
  EXPECT_EQ(order.quantity, 3);
  EXPECT_TRUE(order.express);
  EXPECT_NE(Attribute("Orders", "tpReply", "text").find("Total: 41.00"), std::string::npos);

  // Exit, and run again as a new run of the program would: from the store,
  // with the values as they were left.
  Click("Orders", "bReplyExit");
  ASSERT_EQ(GetCurrentAppName(), "ApplicationMenu");
  CloseApplication(GetCurrentAppName());
  DropLoadedDocuments();
  LoadDefaultApplication();
  Choose("ApplicationMenu", "cApps", "Orders");
  Click("ApplicationMenu", "bRun");
  ASSERT_EQ(GetCurrentAppName(), "Orders");
  EXPECT_EQ(CountRequests("/orders/Orders.xml.gz"), 1);
  EXPECT_EQ(Attribute("Orders", "tfCustomer", "text"), "Ann Smith");
  EXPECT_EQ(Attribute("Orders", "tfQuantity", "text"), "3");
  EXPECT_EQ(Attribute("Orders", "cbExpress", "selected"), "true");
  EXPECT_EQ(Attribute("Orders", "cProduct", "selectedItem"), "1");

  // Update: downloaded anew, values back to the document's own.
  Click("Orders", "bExit");
  ASSERT_EQ(GetCurrentAppName(), "ApplicationMenu");
  Choose("ApplicationMenu", "cApps", "Orders");
  Click("ApplicationMenu", "bUpdate");
  ASSERT_EQ(GetCurrentAppName(), "Orders");
  EXPECT_EQ(CountRequests("/orders/Orders.xml.gz"), 2);
  EXPECT_EQ(Attribute("Orders", "tfCustomer", "text"), "");

  // Delete: gone from memory, from the store and from the list.
  Click("Orders", "bExit");
  Choose("ApplicationMenu", "cApps", "Orders");
  Click("ApplicationMenu", "bDelete");
  EXPECT_EQ(FindDocument("Orders"), nullptr);
  EXPECT_FALSE(StoreFileExists("Orders"));
  EXPECT_EQ(Items("ApplicationMenu", "cApps"), std::vector<std::string>{});
  EXPECT_TRUE(UnexpectedErrors().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(StartApplicationTest, LoadOfAMissingConfigurationTellsTheUser) {
  LoadDefaultApplication();
  Type("ApplicationMenu", "tfURL", (ServerUrl() + "/orders/absent.cfg").c_str());
  Click("ApplicationMenu", "bLoad");
  EXPECT_EQ(Boxes().back(), "Box: Unable to locate config file.");
  EXPECT_EQ(GetDocumentCount(), 1);
}

TEST_F(StartApplicationTest, CommandLineConfigurationRunsWithTheStoreOff) {
  SetDocumentCacheEnabled(false);
  ASSERT_EQ(OpenAppFromConfig(ServerUrl() + "/orders/orders.cfg"), 0);
  EXPECT_EQ(GetCurrentAppName(), "Orders");
  Click("Orders", "bExit");
  // The start application comes back, parsed rather than stored.
  EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
  EXPECT_FALSE(StoreFileExists("ApplicationMenu"));
}

}  // namespace
}  // namespace tovrel
