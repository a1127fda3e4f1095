// What only kovolink.dll does, run through the harness's loader and shims:
// the image mapped away from its preferred base with its exports in their
// places, the error report as a MessageBoxA, other failures as a structured
// exception raised after every borrowed text was given back, sqlite3.dll
// loaded and freed through KERNEL32, and DLL_PROCESS_DETACH.
#include <gtest/gtest.h>

#include <csetjmp>
#include <limits>
#include <string>
#include <vector>

#include "../database_fixture.h"
#include "dll_library.h"
#include "exceptions.h"
#include "shims.h"
#include "thread_block.h"

namespace {

constexpr std::uint32_t kMbIconError = 0x10;
constexpr std::uint32_t kMbTaskModal = 0x2000;  // MB_OK and MB_APPLMODAL are 0

TEST(WindowsDll, MappedAwayFromItsPreferredBaseWithEachExportAtItsOrdinal) {
  const PeImage* image = windows_dll();
  EXPECT_NE(pe_base(image), pe_preferred_base(image));
  const char* const kOrdered[] = {
      "kovo_incluir_cupom",       "kovo_retorna_cfop_vendas",  "kovo_incluir_contasnotas",
      "kovo_incluir_itensnotas",  "kovo_incluir_notas",        "kovo_definir_alocador",
      "kovo_abrir_conexao",       "kovo_fechar_conexao",       "kovo_iniciar_transacao",
      "kovo_confirmar_transacao", "kovo_desfazer_transacao",   "kovo_definir_relatorio_erro",
      "kovo_definir_excecao",     "kovo_liberar_texto",        "kovo_conexao_host",
      "kovo_definir_formato_texto", "kovo_ultima_falha"};
  for (std::uint32_t i = 0; i < std::size(kOrdered); ++i) {
    SCOPED_TRACE(kOrdered[i]);
    const std::uint32_t address = pe_export(image, kOrdered[i]);
    EXPECT_TRUE(pe_contains(image, address));
    EXPECT_EQ(pe_export_by_ordinal(image, i + 1), address);
  }
}

// The database fixture with the platform's own report in place.
class PlatformDatabase : public DatabaseFixture {
 public:
  PlatformDatabase() {
    call_extra("kovo_definir_relatorio_erro", 0);
    shim_message_box_clear();
  }
  ~PlatformDatabase() {
    shim_set_active_window(0);
    shim_message_box_clear();
  }
};

struct ReportCase {
  const char* name;
  const std::vector<ArgumentColumn>* arguments;
  const char* table;
  std::uint32_t stack_bytes;
  std::uint32_t failure;  // the whole of EAX for the header, AL for the others
  const char* tag;
  std::uint32_t active_window;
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
    shim_set_active_window(c.active_window);
    db.probe().exec(std::string("DROP TABLE ") + c.table);
    const PreparedCall call = prepare_call(*c.arguments, db.connection(), db.texts());

    const HostCallFrame frame = call_export(c.name, call.arguments);
    expect_clean_return(frame, c.stack_bytes);
    EXPECT_EQ(frame.result & (c.failure ? 0xFFFFFFFFu : 0xFFu), c.failure);
    expect_counts_restored(call);
    EXPECT_TRUE(shown_reports().empty()) << "the recorder hook was still in place";

    ASSERT_EQ(shim_message_box_count(), 1u);
    const ShownMessageBox& box = *shim_message_box(0);
    EXPECT_EQ(box.owner, c.active_window);
    EXPECT_STREQ(box.caption, "Erro");
    EXPECT_EQ(box.type, kMbIconError | (c.active_window ? 0 : kMbTaskModal));
    EXPECT_EQ(std::string(box.text), std::string(c.tag) +
                                         "\r\n\r\nErro retornado pelo processamento\r\n\r\n"
                                         "no such table: " +
                                         c.table + "\r\n\r\nVerifique e tente novamente!");
  }
}

// An engine whose client library Windows cannot find: the report carries
// the system's own message for the failed LoadLibraryA, and the connection
// is nil.
TEST(PlatformReport, MissingEngineLibraryIsReportedWithTheSystemsMessage) {
  call_extra("kovo_definir_relatorio_erro", 0);
  shim_message_box_clear();
  HostTexts texts;
  const char* target = texts.make("firebird:/srv/erp/nfe.fdb");
  const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(target));
  expect_clean_return(opened, 0);
  EXPECT_EQ(opened.result, 0u);
  EXPECT_EQ(HostTexts::count(target), 1);
  ASSERT_EQ(shim_message_box_count(), 1u);
  EXPECT_STREQ(shim_message_box(0)->text,
               "[e:quorbis_999999]\r\n\r\nErro retornado pelo processamento\r\n\r\n"
               "Cannot load library 'fbclient.dll': The specified module could not be found"
               "\r\n\r\nVerifique e tente novamente!");
  shim_message_box_clear();
}

// A host's try/except: a registration on the stack at FS:[0] whose handler
// takes the boundary's exception, notes what it found at that moment, unwinds
// to its own frame and resumes after the call.
struct Caught {
  ExceptionRecord record{};
  std::string message;
  std::vector<std::int32_t> counts;  // of the call's texts, when it was raised
  std::uint16_t x87_control = 0;
  bool inside_dll = false;
};

struct HostExcept {
  ExceptionRegistration registration;  // first: the handler finds the rest from it
  std::jmp_buf resume;
  Caught* caught;
  const PreparedCall* call;
};

std::uint32_t host_handler(ExceptionRecord* record, ExceptionRegistration* frame, void*, void*) {
  if (record->flags & kExceptionUnwinding) return kExceptionContinueSearch;
  auto* except = reinterpret_cast<HostExcept*>(frame);
  if (record->code != 0xE04B4F56u) return kExceptionContinueSearch;
  Caught& caught = *except->caught;
  caught.record = *record;
  if (record->parameter_count == 2) {
    caught.message.assign(reinterpret_cast<const char*>(record->parameters[0]),
                          record->parameters[1]);
  }
  for (const auto& passed : except->call->texts) {
    caught.counts.push_back(passed.text ? HostTexts::count(passed.text) : 0);
  }
  asm volatile("fnstcw %0" : "=m"(caught.x87_control));
  caught.inside_dll = pe_contains(windows_dll(), record->address);
  exc_unwind_to(&except->registration, record);
  exc_pop(&except->registration);
  std::longjmp(except->resume, 1);
}

// Whether the call raised; `caught` says what the handler saw.
bool call_catching(const char* name, const PreparedCall& call, Caught& caught) {
  std::uint16_t own_control;
  asm volatile("fnstcw %0" : "=m"(own_control));
  HostExcept except{};
  except.registration.handler = &host_handler;
  except.caught = &caught;
  except.call = &call;
  exc_push(&except.registration);
  if (setjmp(except.resume) == 0) {
    call_export(name, call.arguments);
    exc_pop(&except.registration);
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
  const std::uint32_t outer = tib_exception_list();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PlatformDatabase db;
    db.probe().exec(c.setup);
    const PreparedCall call =
        prepare_call(kNotasArguments, db.connection(), db.texts(), "", c.overrides);
    Caught caught;
    ASSERT_TRUE(call_catching("kovo_incluir_notas", call, caught));
    EXPECT_EQ(tib_exception_list(), outer);

    EXPECT_EQ(caught.record.code, 0xE04B4F56u);
    EXPECT_EQ(caught.record.flags, std::uint32_t{kExceptionNoncontinuable});
    EXPECT_EQ(caught.record.parameter_count, 2u);
    EXPECT_EQ(caught.message, c.message);
    EXPECT_EQ(caught.message.size(), std::string(c.message).size());
    EXPECT_TRUE(caught.inside_dll);
    EXPECT_EQ(caught.x87_control, kDelphiControlWord);
    ASSERT_EQ(caught.counts.size(), call.texts.size());
    for (std::size_t i = 0; i < call.texts.size(); ++i) {
      EXPECT_EQ(caught.counts[i], call.texts[i].count) << "text " << i << " still borrowed";
    }
    EXPECT_EQ(shim_message_box_count(), 0u);
    EXPECT_TRUE(db.probe().rows("SELECT * FROM NOTAS").empty());

    // The library goes on working after the host's handler took over.
    const PreparedCall cupom = prepare_call(kCupomArguments, db.connection(), db.texts());
    EXPECT_TRUE(boolean_result(call_export("kovo_incluir_cupom", cupom.arguments)));
  }
}

// FreeLibrary: a connection gives sqlite3.dll back when it closes, and
// DLL_PROCESS_DETACH runs the runtime's shut-down, which removes the
// exception handler its start-up added, and reports success.
TEST(WindowsDll, ClosingGivesTheEngineBackAndDetachSucceeds) {
  HostTexts texts;
  TempDir dir;
  const char* target = texts.make("sqlite:" + dir.path() + "/nfe.db");
  ASSERT_NE(windows_dll(), nullptr);
  EXPECT_GT(exc_vectored_count(), 0u) << "the runtime's start-up added no handler";

  const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(target));
  ASSERT_NE(opened.result, 0u);
  EXPECT_EQ(shim_open_libraries(), 1u);
  EXPECT_TRUE(boolean_result(call_extra("kovo_fechar_conexao", opened.result)));
  EXPECT_EQ(shim_open_libraries(), 0u);

  EXPECT_TRUE(unload_windows_dll());
  EXPECT_EQ(exc_vectored_count(), 0u);
  EXPECT_EQ(shim_open_libraries(), 0u);
}

}  // namespace
