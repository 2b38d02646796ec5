
// Orders: a small order-entry application. Customer, item and notes are
// kept by the reader between runs; orders go to the order server named by
// the configuration key "ServerUrl".
var pending = "";
var prices = new Array();

function init() {
  http.SetNotifyProc("Orders", "OnReply");
  fOrder.SetVisible(true);
  fOrder.SetMessage("Fill in the order and press 'Send'");
}

function ServerUrl() {
  var url = preference.GetPreference("ServerUrl");
  if (typeof url != "string" || url == "") {
    url = "http://127.0.0.1:8080";
  }
  return url;
}

function ProductChosen() {
  var product = cProduct.GetSelectedString();
  var price = prices[product];
  if (typeof price == "string") {
    fOrder.SetMessage(product + ": " + price + " each");
  } else {
    fOrder.SetMessage(product + ": press 'Prices' for the price");
  }
}

function ExpressToggled() {
  if (cbExpress.IsSelected()) {
    fOrder.SetMessage("Express delivery costs 5.00 more");
  } else {
    fOrder.SetMessage("Standard delivery");
  }
}

function SendOrder() {
  var customer = tfCustomer.GetText();
  if (customer == "") {
    sys.WarningBox("Please enter the customer's name.");
    return;
  }
  var quantity = parseInt(tfQuantity.GetText(), 10);
  if (isNaN(quantity) || quantity < 1) {
    sys.WarningBox("The quantity must be a whole number above 0.");
    return;
  }
  var pin = pfPin.GetText();
  if (pin != "" && !/^[0-9][0-9][0-9][0-9]$/.test(pin)) {
    sys.WarningBox("A PIN has 4 digits; leave it empty for none.");
    return;
  }
  pending = "send";
  http.SetURL(ServerUrl() + "/orders/submit");
  http.AddParam("customer", customer);
  http.AddParam("phone", tfPhone.GetText());
  http.AddParam("pin", pin);
  http.AddParam("product", cProduct.GetSelectedString());
  http.AddParam("quantity", "" + quantity);
  http.AddParam("express", cbExpress.IsSelected() ? "yes" : "no");
  http.AddParam("notes", taNotes.GetText());
  fOrder.SetMessage("Sending order...");
  http.SendRequest();
}

function LoadPrices() {
  pending = "prices";
  http.SetURL(ServerUrl() + "/orders/products");
  http.SendRequest();
}

function ListOrders() {
  pending = "list";
  http.SetURL(ServerUrl() + "/orders/list");
  http.SendRequest();
}

function OnReply() {
  var what = pending;
  pending = "";
  if (!http.GetSuccess()) {
    sys.MessageBox("The order server did not answer.");
    return;
  }
  if (what == "prices") {
    FillPrices();
  } else if (what == "send" || what == "list") {
    ShowReply(http.GetResponseData());
  }
}

// The first line of a reply is its note for the status strip.
function ShowReply(text) {
  var lines = text.split("\n");
  tpReply.SetText(text);
  fReply.SetVisible(true);
  fReply.SetMessage(lines[0]);
}

function FillPrices() {
  var count = http.Tokenize();
  var chosen = cProduct.GetSelectedString();
  var i;
  cProduct.RemoveAllItems();
  for (i = 0; i < count; i++) {
    var fields = http.GetToken(i).split(";");
    if (fields.length == 2) {
      prices[fields[0]] = fields[1];
      cProduct.InsertString(fields[0], -1);
    }
  }
  http.FreeTokens();
  cProduct.SetSelectedItem(chosen);
  fOrder.SetMessage(count + " products, prices updated");
}

function BackToOrder() {
  fOrder.SetVisible(true);
}

function ExitApp() {
  sys.Exit();
}
