// Shows the library's real error report once: a database error in
// kovo_incluir_cupom with no report hook installed, so that kovolink.dll
// calls MessageBoxA and waits. show_report_dialog.sh photographs the dialog
// and presses OK; this program then checks that the call came back with its
// failure result.
#include <cstdio>
#include <exception>
#include <string>

#include "boundary_checks.h"
#include "export_arguments.h"
#include "host_library.h"
#include "host_texts.h"
#include "sqlite_probe.h"

int main() {
  try {
    TempDir dir;
    HostTexts texts;
    call_extra("kovo_definir_relatorio_erro", 0);  // the platform's own report
    // A database without the issuer's tables: the coupon's INSERT fails.
    const char* target = texts.make("sqlite:" + dir.path() + "\\nfe.db");
    const HostCallFrame opened = call_extra("kovo_abrir_conexao", HostTexts::word(target));
    if (!opened.result) {
      std::puts("report dialog: kovo_abrir_conexao gave nil");
      return 1;
    }
    const PreparedCall call = prepare_call(kCupomArguments, opened.result, texts);
    std::puts("report dialog: calling kovo_incluir_cupom");
    std::fflush(stdout);
    const HostCallFrame frame = call_export("kovo_incluir_cupom", call.arguments);
    const bool failed = (frame.result & 0xFF) == 0;
    call_extra("kovo_fechar_conexao", opened.result);
    std::printf("report dialog: the call returned %s\n", failed ? "false" : "true");
    return failed ? 0 : 1;
  } catch (const std::exception& e) {
    std::printf("report dialog: %s\n", e.what());
    return 1;
  }
}
