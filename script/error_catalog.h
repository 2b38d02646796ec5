// Every numbered error box the reader shows: its number, its message and the
// place that shows it. Each place that fails has its own number, so a user's
// report names the place; two rows with one number are two texts of it.
//
// Adding a ReportError call with a new number or message: add its row here
// (a test finds every call in the sources that lacks one), then regenerate
// docs/reference.md with tovrel-reference.
#pragma once

#include <string_view>

namespace tovrel {

// Holds the reader's error boxes as one constant table of plain records, fixed at compile time,
// with no lookup function of its own: code that needs a row walks the array. Both texts are views
// of string literals, so they stay valid for the whole run and nothing has to be freed or copied.
// Rows are filled by position, and the message and the place have the same type, so swapping them
// still compiles and would put the description of the place where the box's text belongs. Being
// inline, the table is one shared object however many sources include it.
struct ErrorEntry {
  int number;
  std::string_view message;  // empty: the box shows the number alone
  std::string_view where;
};

// Rows stand in ascending order of number, and the array's length follows from its rows, so adding
// one needs no count changed. Neither column is a key alone: 5777 has three rows with different
// messages, while "Out of memory." stands under 5778, 5779, 5780 and 5781. Number and message
// together pick out one row, so a search by number that stops at its first match would find only
// "Buffer overrun." for 5777. Some messages are patterns, not final text: 7522 keeps its two %d
// and 7416 has APP where the name goes, so comparing them literally with a filled-in message
// fails.
inline constexpr ErrorEntry kErrorCatalog[] = {
    {5010, "", "layout: a frame or panel holds no component to lay out"},
    {5025, "Preference was not found", "preference.GetPreference, the key is not in the configuration"},
    {5080, "", "reading a configuration value of an application whose configuration is not loaded"},
    {5164, "Invalid object type", "an element is named in the script whose tag has no host class"},
    {5164, "Can't create object", "an element object could not be constructed"},
    {5303, "Invalid configuration data", "reading a configuration: no appname, or it could not be installed"},
    {5349, "Application already installed", "reading a configuration whose application is loaded already"},
    {5350, "Too many applications installed.", "an application installing more applications than it may"},
    {5351, "The document store is full.", "installing or storing past the document store's ceiling"},
    {5481, "App not loaded.", "calling a script function of an application that is not running"},
    {5482, "Function not found.", "calling a script function the application does not define"},
    {5483, "ScriptCallFunction failed.", "a called script function failed"},
    {5558, "Request buffer is full", "http.AddParam or rpc.AddNameValuePair: the request parameters are full"},
    {5560, "Request buffer is full", "adding a request parameter that does not fit"},
    {5627, "Missing or invalid script engine", "start-up: the script engine is missing"},
    {5628, "Invalid script engine context", "start-up: the script engine could not make its context"},
    {5629, "LoadLibrary_All failed", "start-up: the engine's libraries could not be loaded"},
    {5637, "Script error", "a script raised an error the engine reported"},
    {5731, "Object not found.", "sys.DeleteApp or sys.UpdateApp of an application that is not installed"},
    {5732, "App not found in cache.", "sys.DeleteApp: the application has no store file"},
    {5737, "Can't delete app from cache.", "sys.DeleteApp: the store file could not be removed"},
    {5738, "Not allowed to change this application.",
     "an application deleting, updating or opening one it may not change (one of another AppRootDir)"},
    {5770, "Unable to open network.", "start-up or an HTTPS request: the network could not be opened"},
    {5771, "Unable parse URL request.", "a URL that cannot be read (no host, a line break in it)"},
    {5772, "Host not found.", "the server's name could not be resolved"},
    {5773, "Invalid socket.", "no socket could be made"},
    {5774, "Socket error.", "the connection failed, or an HTTPS certificate was refused (the cause beneath)"},
    {5775, "Invalid response from server.", "the reply is not HTTP"},
    {5776, "Send data failed.", "the request could not be sent"},
    {5776, "Request is too large to send.", "an HTTPS request larger than the transport takes"},
    {5777, "Buffer overrun.", "the reply is larger than the reader keeps"},
    {5777, "Server did not answer in time.", "the server was silent longer than the receive time-out"},
    {5777, "Server took too long to answer.", "the exchange took longer than its deadline"},
    {5778, "Out of memory.", "no memory for the reply, or a reply larger than the reader keeps"},
    {5779, "Out of memory.", "no memory for the reply's text or for http.Tokenize's table"},
    {5780, "Out of memory.", "http.Tokenize: no memory for a token"},
    {5781, "Out of memory.", "http.Tokenize: no memory for the last token"},
    {5783, "Can't open app.", "opening a configuration given on the command line or by a location failed"},
    {5791, "HTTP request failed.", "rpc.Execute: the request failed"},
    {5792, "HTTP request failed.", "http.SendRequest: the request failed (the URL and the cause beneath)"},
    {5822, "SetNotifyProc argument 0 invalid", "http.SetNotifyProc: the application name is not a string"},
    {5823, "SetNotifyProc argument 0 invalid", "http.SetNotifyProc: the application name is too long"},
    {5824, "SetNotifyProc argument 1 invalid", "http.SetNotifyProc: the function name is not a string"},
    {5825, "SetNotifyProc argument 1 invalid", "http.SetNotifyProc: the function name is too long"},
    {5829, "Encode buffer overrun.", "a request parameter too long to encode"},
    {5831, "Invalid port", "ser.Open: the port cannot be opened (missing, or in use)"},
    {5832, "Unable to configure the serial port", "ser.Open: the line settings are refused"},
    {5833, "Unable to set the time-out parameters", "ser.Open: the port's time-outs are refused"},
    {5834, "Serial write error", "ser.Send: the bytes could not be written"},
    {5835, "Serial close error", "ser.Close: the port could not be closed"},
    {5839, "Receive error", "the serial reader could not read"},
    {5841, "SetScanProc argument 0 invalid", "symbol.SetScanProc: the application name is not a string"},
    {5842, "SetScanProc argument 0 invalid", "symbol.SetScanProc: the application name is too long"},
    {5843, "SetScanProc argument 1 invalid", "symbol.SetScanProc: the function name is not a string"},
    {5844, "SetScanProc argument 1 invalid", "symbol.SetScanProc: the function name is too long"},
    {5895, "Could not create cache directory.", "start-up: the document store's directory cannot be made"},
    {5900, "Unable to read the picture.", "scanning a picture file that cannot be read"},
    {7004, "Failed to load default application", "the start application could not be loaded"},
    {7014, "Failed to load script for this application", "the application's script could not be run"},
    {7034, "Failed to load default form.", "there is no content window to show frames in"},
    {7404, "Application missing from cache", "sys.OpenApp or sys.LoadApp with no application running to fetch from"},
    {7406, "AppRootDir missing from config data", "opening an application whose configuration has no AppRootDir"},
    {7407, "Can't load app file", "the application's document could not be fetched"},
    {7408, "Invalid app data", "opening a configuration: the document fetched is empty"},
    {7408, "Invalid HTTP data", "opening an installed application: the document fetched is empty"},
    {7409, "Unable to parse app data", "opening a configuration: the document does not parse"},
    {7409, "Unable to parse HTTP data", "opening an installed application: the document does not parse"},
    {7410, "App element missing", "the document has no app element"},
    {7412, " Unable to CreateApp", "the application's script object could not be made"},
    {7414, "Bytecode missing", "the compiled script is missing"},
    {7415, "Invalid bytecode handle", "the compiled script cannot be loaded"},
    {7416, "APP kept the reader busy and was stopped.",
     "posted script work (a chain of notifications) kept input waiting past TOVREL_INPUT_WAIT_LIMIT_MS; APP is its "
     "application's name"},
    {7435, "Property info missing for this app", "opening an application whose configuration is not loaded"},
    {7520, "Can't create document node", "reading a document: no memory for a node"},
    {7521, "Can't parse document", "reading a document failed"},
    {7522, "Parsing error# %d, Line# %d", "reading a document: the reader's error and the line it stopped on"},
};

}  // namespace tovrel
