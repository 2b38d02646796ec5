
function init() {
  fMenu.SetVisible(true);
  SetAppList();
  http.SetNotifyProc("ApplicationMenu", "HTTPNotify");
  fMenu.SetMessage("Enter startup URL and press 'Load'");
}

function HTTPNotify() {
  if (http.GetSuccess()) {
    if (http.GetResponseSize() > 0) {
      var appName = sys.LoadAppConfig(http.GetResponseData());
      if (appName != null && appName != "") {
        cApps.InsertString(appName, -1);
        fMenu.SetMessage("Choose application and press 'Run'");
      } else {
        fMenu.SetMessage("Invalid configuration data");
      }
    }
  } else {
    sys.MessageBox("Unable to locate config file.");
  }
}

function LoadApp() {
  http.SetURL(tfURL.GetText());
  http.SendRequest();
}

function RunApp() {
  fMenu.SetMessage("");
  sys.OpenApp(cApps.GetSelectedString());
}

function DeleteApp() {
  sys.DeleteApp(cApps.GetSelectedString());
  SetAppList();
}

function UpdateApp() {
  sys.UpdateApp(cApps.GetSelectedString());
  SetAppList();
}

function SetAppList() {
  cApps.RemoveAllItems();
  var list = sys.GetInstalledAppList();
  if (list != null && list != "") {
    var names = list.split(",");
    var count = getArrayLength(names);
    for (var i = 0; i < count; i++) {
      if (names[i] != "ApplicationMenu") {
        cApps.InsertString(names[i], -1);
      }
    }
  }
}
