// The host-object registry: how the program's objects are described to the
// script engine, in which order they are registered, and how an element of
// the document tree becomes a script object.
//
// Adding a host object (a subsystem does this in its own folder):
//   1. Write its methods as HostFunction (script/host_call.h) and one table:
//        constexpr HostMethod kSerMethods[] = {{"Open", SerOpen, 0, 6}, ...};
//        const HostTable& SerObjectTable() {
//          static constexpr HostTable table{"ser", HostObjectKind::kSingleton, kSerMethods};
//          return table;
//        }
//      The getter lives in namespace tovrel and is named <Name>ObjectTable for
//      singletons, <Name>ClassTable for classes (classes may share one method array).
//   2. Add one line X(SerObjectTable) at its place in TOVREL_HOST_TABLES in
//      shell/host_catalog.cpp. The engine registers the catalog in that order;
//      no engine code changes.
#pragma once

#include <span>
#include <string_view>

#include "script/host_call.h"

namespace tovrel {

enum class HostObjectKind {
  kSingleton,  // constructed once at start-up and stored globally under its name
  kClass,      // the constructor stays global; one object is made per element
};

// One host object: its global name and its methods with their argument bounds.
// Constructors are empty; the element binding is made after construction.
struct HostTable {
  const char* name;
  HostObjectKind kind;
  std::span<const HostMethod> methods;
};

// The order in which start-up registers host objects: the singletons, then the
// classes. The catalog follows it; a test checks that it does.
inline constexpr std::string_view kHostRegistrationOrder[] = {
    "preference", "sys",      "rpc",      "http",     "ser",   "symbol",   "tvrfile",
    "app",        "frame",    "textfield", "textarea", "textpane", "passwordfield",
    "label",      "button",   "combobox", "checkbox", "table", "panel",    "hyperlink",
    "image",
};

// Registers the table, constructs the object once and stores it globally under
// table.name in place of its constructor. 0 on success.
int RegisterHostObject(const HostTable& table);
// Registers the table; the constructor stays global under table.name. 0 on success.
int RegisterHostClass(const HostTable& table);
// Registers each table by its kind, in the given order; stops at the first
// failure and returns its code, else 0.
int RegisterHostTables(std::span<const HostTable* const> tables);

// The `app` class: SetData (1 argument, no effect).
const HostTable& AppClassTable();

// Makes the application's heap and its `app` object bound to appElement,
// gives it one lazy member per `name` found below the element (the first in
// document order wins) and makes it the global object of that heap, where
// appName names it too. An older object of the same name is deleted first.
// 0 on success.
int CreateAppObject(std::string_view appName, DomNode* appElement);
// Destroys the application's heap with its `app` object: its functions and
// element objects are gone afterwards. While its code still runs (it deleted
// itself) the heap goes when that code returns, its objects reaching nothing.
void DeleteAppObject(std::string_view appName);
// True while the application appName has its heap and `app` object.
bool HasAppObject(std::string_view appName);
// True while code of the application appName runs or a host method runs on
// one of its objects: its document must not be freed before that returns.
bool IsAppObjectInCall(std::string_view appName);
// The element the `app` object of appName is bound to; null when there is none.
DomNode* GetAppObjectRecord(std::string_view appName);

}  // namespace tovrel
