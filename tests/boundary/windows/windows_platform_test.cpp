// What only kovolink.dll does, run on Windows (Wine in CI): the DLL
// relocated away from its preferred base with its exports at their
// ordinals, the error report as a real MessageBoxA call, other failures as
// a structured exception caught by a host's frame at FS:[0], a Windows-1252
// path that reaches the right file, sqlite3.dll loaded once and kept, and
// FreeLibrary.
#include <gtest/gtest.h>
#include <windows.h>

#include <limits>
#include <string>
#include <vector>

#include "../database_fixture.h"
#include "import_hooks.h"
#include "windows_library.h"

namespace {

TEST(WindowsDll, RelocatedAwayFromItsPreferredBaseWithEachExportAtItsOrdinal) {
  HMODULE module = kovolink_module();
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(module), kovolink_preferred_base());
  const char* const kOrdered[] = {
      "kovo_incluir_cupom",       "kovo_retorna_cfop_vendas",  "kovo_incluir_contasnotas",
      "kovo_incluir_itensnotas",  "kovo_incluir_notas",        "kovo_definir_alocador",
      "kovo_abrir_conexao",       "kovo_fechar_conexao",       "kovo_iniciar_transacao",
      "kovo_confirmar_transacao", "kovo_desfazer_transacao",   "kovo_definir_relatorio_erro",
      "kovo_definir_excecao",     "kovo_liberar_texto",        "kovo_conexao_host",
      "kovo_definir_formato_texto", "kovo_ultima_falha",   "kovo_definir_trace"};
  for (WORD i = 0; i < std::size(kOrdered); ++i) {
    SCOPED_TRACE(kOrdered[i]);
    const FARPROC by_name = GetProcAddress(module, kOrdered[i]);
    EXPECT_NE(by_name, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(i + 1)), by_name);
  }
}

// The database fixture with the platform's own report in place, its
// MessageBoxA recorded.
class PlatformDatabase : public DatabaseFixture {
 public:
  PlatformDatabase() {
    call_extra("kovo_definir_relatorio_erro", 0);
    record_windows_calls();
  }
};

struct ReportCase {
  const char* name;
  const std::vector<ArgumentColumn>* arguments;
  const char* table;
  std::uint32_t stack_bytes;
  std::uint32_t failure;  // the whole of EAX for the header, AL for the others
  const char* tag;
  std::uintptr_t active_window;
};

const ReportCase kReportCases[] = {
    {"kovo_incluir_cupom", &kCupomArguments, "CUPOM_NFE", 4, 0, "[e:quorbis_999999]", 0},
    {"kovo_incluir_contasnotas", &kContasNotasArguments, "CONTASNOTAS", 16, 0,
     "[e:quorbis_999999]", 0},
    {"kovo_incluir_itensnotas", &kItensNotasArguments, "ITENSNOTAS", 352, 0,
     "[e:quorbis_999999]", 0},
    {"kovo_incluir_notas", &kNotasArguments, "NOTAS", 476, 0xFFFFFFFF, "[e:kovo_error:999999]", 0},
    // Owned by the host's active window, which the box keeps disabled.
    {"kovo_incluir_cupom", &kCupomArguments, "CUPOM_NFE", 4, 0, "[e:quorbis_999999]", 0x1234},
};

TEST(PlatformReport, DatabaseErrorIsShownInAnErrorMessageBoxThenTheFailureReturns) {
  for (const ReportCase& c : kReportCases) {
    SCOPED_TRACE(std::string(c.name) + (c.active_window ? ", active window" : ""));
    PlatformDatabase db;
    const HWND active = reinterpret_cast<HWND>(c.active_window);
    set_active_window(active);
    db.probe().exec(std::string("DROP TABLE ") + c.table);
    const PreparedCall call = prepare_call(*c.arguments, db.connection(), db.texts());

    const HostCallFrame frame = call_export(c.name, call.arguments);
    expect_clean_return(frame, c.stack_bytes);
    EXPECT_EQ(frame.result & (c.failure ? 0xFFFFFFFFu : 0xFFu), c.failure);
    expect_counts_restored(call);
    EXPECT_TRUE(shown_reports().empty()) << "the recorder hook was still in place";

    ASSERT_EQ(shown_message_boxes().size(), 1u);
    const ShownMessageBox& box = shown_message_boxes()[0];
    EXPECT_EQ(box.owner, active);
    EXPECT_EQ(box.caption, "Erro");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR | (active ? MB_APPLMODAL : MB_TASKMODAL)));
    EXPECT_EQ(box.text, std::string(c.tag) +
                            "\r\n\r\nErro retornado pelo processamento\r\n\r\n"
                            "no such table: " +
                            c.table + "\r\n\r\nVerifique e tente novamente!");
  }
}

// The system's own text for a Windows error, as the library trims it.
std::string system_message(DWORD code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string text = length ? std::string(buffer, length) : "";
  LocalFree(buffer);
  while (!text.empty() && std::string("\r\n .").find(text.back()) != std::string::npos) text.pop_back();
  return text;
}

// An engine whose client library Windows cannot find: the report carries
// the system's own message for the failed LoadLibraryA, and the connection
// is nil.
TEST(PlatformReport, MissingEngineLibraryIsReportedWithTheSystemsMessage) {
  call_extra("kovo_definir_relatorio_erro", 0);
  record_windows_calls();
  HostTexts texts;
  const char* target = texts.make("firebird:C:\\erp\\nfe.fdb");
  const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(target));
  expect_clean_return(opened, 0);
  EXPECT_EQ(opened.result, 0u);
  EXPECT_EQ(HostTexts::count(target), 1);
  ASSERT_EQ(shown_message_boxes().size(), 1u);
  const std::string reason = system_message(ERROR_MOD_NOT_FOUND);
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(shown_message_boxes()[0].text,
            "[e:quorbis_999999]\r\n\r\nErro retornado pelo processamento\r\n\r\n"
            "Cannot load library 'fbclient.dll': " + reason +
            "\r\n\r\nVerifique e tente novamente!");
}

// A host's try/except: a registration on the stack at FS:[0] whose handler
// takes the boundary's exception, notes what it found at that moment, lets
// Windows unwind the frames inside it (RtlUnwind) and resumes after the call.
struct Caught {
  EXCEPTION_RECORD record{};
  std::string message;
  std::vector<std::int32_t> counts;  // of the call's texts, when it was raised
  std::uint16_t x87_control = 0;
};

struct Registration {
  Registration* next;
  void* handler;
};

struct HostExcept {
  Registration registration;  // first: the handler finds the rest from it
  void* resume[5];            // __builtin_setjmp's buffer
  Caught* caught;
  const PreparedCall* call;
};

Registration* exception_list() {
  Registration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void set_exception_list(Registration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

extern "C" EXCEPTION_DISPOSITION __cdecl host_handler(EXCEPTION_RECORD* record, void* frame,
                                                     CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
    return ExceptionContinueSearch;
  }
  if (record->ExceptionCode != 0xE04B4F56u) return ExceptionContinueSearch;
  auto* except = static_cast<HostExcept*>(frame);
  Caught& caught = *except->caught;
  caught.record = *record;
  if (record->NumberParameters == 2) {
    caught.message.assign(reinterpret_cast<const char*>(record->ExceptionInformation[0]),
                          record->ExceptionInformation[1]);
  }
  for (const auto& passed : except->call->texts) {
    caught.counts.push_back(passed.text ? HostTexts::count(passed.text) : 0);
  }
  asm volatile("fnstcw %0" : "=m"(caught.x87_control));
  RtlUnwind(frame, nullptr, record, nullptr);
  set_exception_list(except->registration.next);
  __builtin_longjmp(except->resume, 1);
}

// Whether the call raised; `caught` says what the handler saw.
bool call_catching(const char* name, const PreparedCall& call, Caught& caught) {
  std::uint16_t own_control;
  asm volatile("fnstcw %0" : "=m"(own_control));
  // On the stack, where Windows accepts exception registrations only.
  HostExcept except{};
  except.registration.handler = reinterpret_cast<void*>(&host_handler);
  except.caught = &caught;
  except.call = &call;
  if (__builtin_setjmp(except.resume) == 0) {
    except.registration.next = exception_list();
    set_exception_list(&except.registration);
    call_export(name, call.arguments);
    set_exception_list(except.registration.next);
    return false;
  }
  // The jump skipped the caller's own restore of the test's x87 state.
  asm volatile("fnclex\n\tfldcw %0" : : "m"(own_control));
  return true;
}

TEST(PlatformFailure, OtherFailuresArriveAsTheBoundarysStructuredException) {
  struct Case {
    const char* setup;
    std::vector<Override> overrides;
    const char* message;
  };
  const Case cases[] = {
      {"DELETE FROM PARAMETROS", {}, "Could not convert variant of type (Null) into type (Integer)"},
      {"UPDATE PARAMETROS SET PARAMETROS_TIPOEMPRESA = 'S', PARAMETROS_ALIQSN = 1.25",
       {{71, "N"}, {85, "", std::numeric_limits<double>::infinity()}},
       "'INF' is not a valid floating point value"},
  };
  const Registration* outer = exception_list();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PlatformDatabase db;
    db.probe().exec(c.setup);
    const PreparedCall call =
        prepare_call(kNotasArguments, db.connection(), db.texts(), "", c.overrides);
    Caught caught;
    ASSERT_TRUE(call_catching("kovo_incluir_notas", call, caught));
    EXPECT_EQ(exception_list(), outer);

    EXPECT_EQ(caught.record.ExceptionCode, 0xE04B4F56u);
    EXPECT_EQ(caught.record.ExceptionFlags, DWORD{EXCEPTION_NONCONTINUABLE});
    EXPECT_EQ(caught.record.NumberParameters, 2u);
    EXPECT_EQ(caught.message, c.message);
    EXPECT_EQ(x87_settings(caught.x87_control), x87_settings(kDelphiControlWord));
    ASSERT_EQ(caught.counts.size(), call.texts.size());
    for (std::size_t i = 0; i < call.texts.size(); ++i) {
      EXPECT_EQ(caught.counts[i], call.texts[i].count) << "text " << i << " still borrowed";
    }
    EXPECT_TRUE(shown_message_boxes().empty());
    EXPECT_TRUE(db.probe().rows("SELECT * FROM NOTAS").empty());

    // The library goes on working after the host's handler took over.
    const PreparedCall cupom = prepare_call(kCupomArguments, db.connection(), db.texts());
    EXPECT_TRUE(boolean_result(call_export("kovo_incluir_cupom", cupom.arguments)));
  }
}

// The names of a folder's files, as Windows holds them (UTF-16).
std::vector<std::wstring> files_in(const std::string& folder) {
  std::vector<std::wstring> names;
  std::wstring pattern(folder.begin(), folder.end());  // ASCII
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((pattern + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// A host's texts are Windows-1252, and so is the path in its target: the
// database it names is opened, not a new empty file of a garbled name.
TEST(WindowsPaths, SqliteTargetInWindows1252OpensTheFileItNames) {
  TempDir dir;
  // "ação.db": SQLite's own interface takes UTF-8.
  SqliteProbe(dir.path() + "\\a\xC3\xA7\xC3\xA3o.db").exec(read_file(KOVO_SOURCE_DIR "/schema/sqlite.sql"));
  HostTexts texts;
  install_report_recorder();
  const char* target = texts.make("sqlite:" + dir.path() + "\\a\xE7\xE3o.db");
  const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(target));
  ASSERT_NE(opened.result, 0u);
  const PreparedCall cupom = prepare_call(kCupomArguments, opened.result, texts);
  EXPECT_TRUE(boolean_result(call_export("kovo_incluir_cupom", cupom.arguments)));
  EXPECT_TRUE(shown_reports().empty()) << shown_reports()[0].text;
  EXPECT_TRUE(boolean_result(call_extra("kovo_fechar_conexao", opened.result)));

  EXPECT_EQ(SqliteProbe(dir.path() + "\\a\xC3\xA7\xC3\xA3o.db").rows("SELECT * FROM CUPOM_NFE").size(), 1u);
  EXPECT_EQ(files_in(dir.path()), std::vector<std::wstring>{L"a\u00E7\u00E3o.db"});
}

// A database that cannot be opened is reported with its path as the host
// wrote it: the message quotes what the engine was given, which is UTF-8,
// and comes back in the host's Windows-1252.
TEST(WindowsPaths, AnOpenFailureQuotesThePathInWindows1252) {
  TempDir dir;
  HostTexts texts;
  install_report_recorder();
  const std::string path = dir.path() + "\\sem-pasta-a\xE7\xE3o\\nfe.db";  // a folder that is not there
  const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(texts.make("sqlite:" + path)));
  EXPECT_EQ(opened.result, 0u);
  ASSERT_EQ(shown_reports().size(), 1u);
  const std::string& text = shown_reports()[0].text;
  EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xC3"), std::string::npos) << text;
}

// Connections come and go; sqlite3.dll is loaded by the first and stays
// for the life of the process (unloading it without sqlite3_shutdown loses
// its memory each time).
TEST(WindowsDll, Sqlite3DllIsLoadedOnceAndKept) {
  record_windows_calls();
  TempDir dir;
  HostTexts texts;
  for (int i = 0; i < 3; ++i) {
    const char* target = texts.make("sqlite:" + dir.path() + "\\nfe" + std::to_string(i) + ".db");
    const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(target));
    ASSERT_NE(opened.result, 0u);
    EXPECT_TRUE(boolean_result(call_extra("kovo_fechar_conexao", opened.result)));
  }
  EXPECT_LE(library_loads("sqlite3.dll"), 1);
  EXPECT_EQ(library_frees("sqlite3.dll"), 0);
}

// FreeLibrary runs DLL_PROCESS_DETACH, which succeeds, and the DLL is gone.
TEST(WindowsDll, FreeLibraryDetaches) {
  HostTexts texts;
  TempDir dir;
  const char* target = texts.make("sqlite:" + dir.path() + "\\nfe.db");
  const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(target));
  ASSERT_NE(opened.result, 0u);
  EXPECT_TRUE(boolean_result(call_extra("kovo_fechar_conexao", opened.result)));

  EXPECT_TRUE(free_kovolink());
  EXPECT_EQ(GetModuleHandleA("kovolink.dll"), nullptr);
}

}  // namespace
