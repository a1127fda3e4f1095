// A C# host of kovolink: registers one sale (header, item, instalment,
// coupon link) in its own transaction, rolling back on any failure, and
// derives a CFOP.
//
//   mcs -out:ExemploHost.exe ExemploHost.cs Kovolink.cs      (Mono; or add both to a .NET project)
//   kovolink init sqlite:erp.db --regime S --aliqsn 2.5
//   mono ExemploHost.exe sqlite:erp.db                       (Windows: ExemploHost.exe sqlite:C:\ERP\erp.db)
//   mono ExemploHost.exe sqlite:erp.db trace.jsonl           (also writes the trace of its statements)
using System;
using System.Text;
using Kovolink;

static class ExemploHost {
  // The library's error report, written to the console instead of the
  // default (a dialog in Windows, standard error in Linux). Kept in a field
  // so that the collector cannot free the delegate the library holds.
  static readonly KovoErrorReportHook Report = (context, caption, text) =>
      Console.Error.WriteLine("--- " + KovoNative.FromWindows1252(caption) + " ---\n" +
                              KovoNative.FromWindows1252(text));

  static int Main(string[] args) {
    if (args.Length < 1 || args.Length > 2) {
      Console.Error.WriteLine("usage: ExemploHost TARGET [TRACEFILE]   (sqlite:erp.db, firebird:…, postgresql://…)");
      return 2;
    }
    KovoNative.kovo_set_error_report_hook(Report, IntPtr.Zero);
    IntPtr err = IntPtr.Zero;
    using (var texts = new KovoTexts()) {
      // The trace of the connections opened from here on; support can ask
      // for the same without this call through KOVOLINK_TRACE.
      if (args.Length == 2 && KovoNative.kovo_set_trace(texts[args[1]], 0, ref err) != KovoResult.Ok) {
        return Fail("trace", ref err);
      }
      IntPtr db = KovoNative.kovo_open(texts[args[0]], ref err);
      if (db == IntPtr.Zero) return Fail("open", ref err);
      try {
        if (KovoNative.kovo_begin(db, ref err) != KovoResult.Ok) return Fail("begin", ref err);
        int id;
        if (RegisterSale(db, texts, out id, ref err) != KovoResult.Ok) {
          string why = KovoNative.TakeMessage(ref err);
          KovoNative.kovo_rollback(db, ref err);
          KovoNative.TakeMessage(ref err);
          Console.Error.WriteLine("ExemploHost: the sale was rolled back: " + why);
          return 1;
        }
        if (KovoNative.kovo_commit(db, ref err) != KovoResult.Ok) return Fail("commit", ref err);
        Console.WriteLine("invoice " + id + " registered");
      } finally {
        KovoNative.kovo_close(db);  // rolls back whatever is still open
      }

      var venda = new KovoCfop { tipoempresa = texts["S"], uforigem = texts["SP"], ufdestino = texts["RJ"],
                                 sittrib = texts["102"], naocontribuinte = texts["S"] };
      var cfop = new byte[8];
      ulong length = (ulong)KovoNative.kovo_cfop_vendas(ref venda, cfop, (UIntPtr)cfop.Length);
      Console.WriteLine("CFOP " + Encoding.ASCII.GetString(cfop, 0, (int)Math.Min(length, 7)));
    }
    return 0;
  }

  // The header, then with its id an item, an instalment and a coupon link;
  // stops at the first failure, whose message stays in err.
  static KovoResult RegisterSale(IntPtr db, KovoTexts texts, out int id, ref IntPtr err) {
    var nota = new KovoNotas {
      numero = 5101, modelo = texts["55"], serie = texts["1"],
      dataemissao = KovoNative.Date("2024-03-07T18:00"), cnpjcpf = texts["12345678000199"],
      obsadicionais = texts["VENDA REGISTRADA PELO EXEMPLO EM C# — AÇÃO"],
      totalprodutos = 120.5, totalnota = 120.5
    };
    KovoResult r = KovoNative.kovo_notas_incluir(db, ref nota, out id, ref err);
    if (r != KovoResult.Ok) return r;
    var item = new KovoItensNotas {
      idnota = id, refvenda = texts["CAFE-500"], descricaoproduto = texts["Café torrado 500 g"],
      cfop = texts["5102"], um = texts["UN"], quantid = 2, valorunit = 60.25, valortot = 120.5,
      sittrib = texts["102"]
    };
    r = KovoNative.kovo_itensnotas_incluir(db, ref item, ref err);
    if (r != KovoResult.Ok) return r;
    var parcela = new KovoContasNotas { idnota = id, parcela = 1, datavc = KovoNative.Date("2024-04-06"),
                                        valor = 120.5 };
    r = KovoNative.kovo_contasnotas_incluir(db, ref parcela, ref err);
    if (r != KovoResult.Ok) return r;
    var cupom = new KovoCupom { idnota = id, coo = 4321, idimpressora = 2 };
    return KovoNative.kovo_cupom_incluir(db, ref cupom, ref err);
  }

  static int Fail(string step, ref IntPtr err) {
    Console.Error.WriteLine("ExemploHost: " + step + " failed: " + KovoNative.TakeMessage(ref err));
    return 1;
  }
}
