// The reader: the one owner of everything the program changes while it runs.
//
// main makes one before anything else and lets it go last; a tool makes one
// for its run, a test one per test. Each layer keeps its state in one part
// (platform/reader_part.h), and the Reader holds one of each, made in the
// order below, each after the layers it stands on:
//   platform   the window system, boxes, presenters, waits, settings, code page
//   documents  the open documents and their node heap, the store's folder,
//              screen size and held writes
//   script     the engine and its heaps, where scripts lie, the byte-code key
//   widgets    the character cell, the content area, the status strip
//   net        the runtime's host, the request, reply and token records
//   devices    the runtime's host, the scanner and the serial port
//   forms      the component table, the frame on screen, the kinds' routines
//   table      the table worked on, the cell store
//   media      the runtime's host, the files folder, the output file
//   runtime    its record, the settings, closing steps, rights and hosts
//   shell      the title strip, the pop-up menu's items, the device window's record
// The parts go in the reverse order. Before any goes, what still runs is
// stopped while every part is there: a started runtime shuts down as at the
// end of a run, then the engine stops, the devices' reader threads end, the
// output file and the secure connection close and the documents are released.
#pragma once

#include "devices/devices_state.h"
#include "documents/documents_state.h"
#include "forms/forms_state.h"
#include "media/media_state.h"
#include "net/net_state.h"
#include "platform/platform_state.h"
#include "platform/reader_part.h"
#include "runtime/runtime_layer_state.h"
#include "script/script_state.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"
#include "table/table_state.h"
#include "widgets/widgets_state.h"

namespace tovrel {

class Reader {
 public:
  // Binds a fresh part of every layer; stops the program when a Reader lives already.
  Reader();
  // Stops what still runs, then releases the parts, runtime first.
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The settings the run takes, each over the one before: the defaults, the
  // TOVREL_ variables, then the command line. The store's folder is the
  // command line's, else TOVREL_CACHE_DIR, else the user's data folder; it
  // and the files folder reach the layers that keep them.
  void TakeSettings(const CommandLine& line);

 private:
  // Declared in the order they are made; C++ destroys them in the reverse one.
  platform::OwnedReaderPart<platform::PlatformState> platform_;
  platform::OwnedReaderPart<DocumentsState> documents_;
  platform::OwnedReaderPart<ScriptState> script_;
  platform::OwnedReaderPart<WidgetsState> widgets_;
  platform::OwnedReaderPart<NetState> net_;
  platform::OwnedReaderPart<DevicesState> devices_;
  platform::OwnedReaderPart<FormsState> forms_;
  platform::OwnedReaderPart<TableState> table_;
  platform::OwnedReaderPart<MediaState> media_;
  platform::OwnedReaderPart<RuntimeLayerState> runtime_;
  platform::OwnedReaderPart<ShellLayerState> shell_;
};

}  // namespace tovrel
