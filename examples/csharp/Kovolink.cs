// kovolink for C# (and every .NET language): the P/Invoke declarations of
// kovolink.h, one to one. Add this file to the host's project and deploy
// kovolink.dll (Windows, 32- or 64-bit as the process) or libkovolink.so.0
// (Linux; Mono finds it as libkovolink.so) beside the program.
//
// - CallingConvention.Winapi is the platform's convention: stdcall in a
//   32-bit Windows process, as kovolink.dll exports its C functions, and the
//   one convention of Win64 and Linux.
// - Texts are Windows-1252, which neither .NET string marshalling gives on
//   every system (ANSI is the machine's code page in Windows, UTF-8 in Mono
//   on Linux): KovoTexts makes them with kovo_windows1252_from_utf16 and
//   frees them, refusing a character the code page lacks.
// - Every text the library returns (errptr's messages) is taken by
//   KovoNative.TakeMessage, which frees it.
// Tested by the project's scripts with Mono against libkovolink.so.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Kovolink {

  public enum KovoResult {
    Ok = 0,
    DatabaseError = 1,  // the message is the one the error report showed
    Error = 2,          // any other failure; no report
    Busy = 3            // another connection's lock or update: roll back, run the invoice again
  }

  /// <summary>Invoice header (NOTAS). The fields of kovo_notas, in order.</summary>
  [StructLayout(LayoutKind.Sequential)]
  public struct KovoNotas {
    public int numero;
    public IntPtr modelo;
    public IntPtr serie;
    public IntPtr subserie;
    public IntPtr tipo;
    public int lotegeracao;
    public IntPtr tipolote;
    public double dataemissao;
    public double datasaida;
    public double horasaida;
    public int idnatoper;
    public IntPtr naturezaoperacao;
    public IntPtr formapagamento;
    public IntPtr finalidade;
    public IntPtr tipoemissao;
    public IntPtr clifor;
    public IntPtr cnpjcpf;
    public IntPtr ierg;
    public IntPtr obsadicionais;
    public double baseicms;
    public double valoricms;
    public double baseicmsst;
    public double valoricmsst;
    public double totalprodutos;
    public double totalservicos;
    public double totalfrete;
    public double valorseguro;
    public double valordesconto;
    public double vrimportacao;
    public double valoripi;
    public double valorpis;
    public double valorcofins;
    public double outrasdesps;
    public double totalnota;
    public double baseissqn;
    public double valorissqn;
    public double pissobreserv;
    public double retidopis;
    public double retidocofins;
    public double valorcsll;
    public double baseirrf;
    public double valorirrf;
    public double baseprevid;
    public double valorprevid;
    public IntPtr tipofrete;
    public IntPtr cnpjtransp;
    public IntPtr rgtransp;
    public IntPtr placaveiculo;
    public IntPtr ufveiculo;
    public IntPtr antt;
    public IntPtr placareb1;
    public IntPtr ufreb1;
    public IntPtr anttreb1;
    public IntPtr placareb2;
    public IntPtr ufreb2;
    public IntPtr anttreb2;
    public int qtdevolumes;
    public IntPtr especie;
    public IntPtr marca;
    public IntPtr numeracao;
    public double pesoliq;
    public double pesobruto;
    public IntPtr obs1;
    public IntPtr obs2;
    public IntPtr obs3;
    public IntPtr obs4;
    public IntPtr obs5;
    public IntPtr obs6;
    public IntPtr obs7;
    public IntPtr consumidorfinal;
    public IntPtr localembarque;
    public IntPtr estadolocalemb;
    public double base_pis_st;
    public double valor_pis_st;
    public double base_cofins_st;
    public double valor_cofins_st;
    public IntPtr movimenta_estoque;
    public double basepis;
    public double basecofins;
    public int idvendedor;
    public int coo;
    public int idnota_quorbis;
    public int indpres;
    public double basecreditoicms;
  }

  /// <summary>Invoice item (ITENSNOTAS); idnota is the header's id. The fields of kovo_itensnotas, in order.</summary>
  [StructLayout(LayoutKind.Sequential)]
  public struct KovoItensNotas {
    public int idnota;
    public IntPtr refvenda;
    public IntPtr descricaoproduto;
    public IntPtr cfop;
    public IntPtr um;
    public double quantid;
    public double valorunit;
    public double valortot;
    public IntPtr sittrib;
    public double valorbase;
    public double aliqicms;
    public double valoricms;
    public double percentred;
    public double valorbasest;
    public double aliqst;
    public double valoricmsst;
    public IntPtr sittribipi;
    public double valorbaseipi;
    public double aliqipi;
    public double valoripi;
    public IntPtr sittribpis;
    public double basepis;
    public double aliqpis;
    public double valorpis;
    public IntPtr sittribcofins;
    public double basecofins;
    public double aliqcofins;
    public double valorcofins;
    public IntPtr infadicionais;
    public double precocusto;
    public double desconto;
    public IntPtr piscofins;
    public double frete;
    public double seguro;
    public double outras;
    public IntPtr ipibcicms;
    public double aliqsn;
    public double valorsn;
    public double aliqissqn;
    public double valorissqn;
    public IntPtr ipi_unitario;
    public int quant_selo;
    public IntPtr cnpj_produtor;
    public double valor_pis_st;
    public double valor_cofins_st;
    public double base_pis_st;
    public double base_cofins_st;
    public double aliq_pis_st;
    public double aliq_cofins_st;
    public double pis_retido;
    public double cofins_retido;
    public int tanque_desc;
    public IntPtr num_pedido_compra;
    public int item_pedido_compra;
  }

  /// <summary>Instalment (CONTASNOTAS). The fields of kovo_contasnotas, in order.</summary>
  [StructLayout(LayoutKind.Sequential)]
  public struct KovoContasNotas {
    public int idnota;
    public int parcela;
    public double datavc;
    public double valor;
  }

  /// <summary>Coupon link (CUPOM_NFE). The fields of kovo_cupom, in order.</summary>
  [StructLayout(LayoutKind.Sequential)]
  public struct KovoCupom {
    public int idnota;
    public int coo;
    public int idimpressora;
  }

  /// <summary>Inputs of the sales CFOP derivation. The fields of kovo_cfop, in order.</summary>
  [StructLayout(LayoutKind.Sequential)]
  public struct KovoCfop {
    public IntPtr tipoempresa;
    public IntPtr uforigem;
    public IntPtr ufdestino;
    public IntPtr sittrib;
    public IntPtr naocontribuinte;
    public IntPtr sufixo1;
    public IntPtr sufixo2;
  }

  /// <summary>Shows an error report; must return and must not throw.</summary>
  [UnmanagedFunctionPointer(CallingConvention.Winapi)]
  public delegate void KovoErrorReportHook(IntPtr context, IntPtr caption, IntPtr text);

  public static class KovoNative {
    const string Library = "kovolink";
    const CallingConvention Convention = CallingConvention.Winapi;

    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr kovo_version();

    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr kovo_open(IntPtr target, ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern void kovo_close(IntPtr connection);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_begin(IntPtr connection, ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_commit(IntPtr connection, ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_rollback(IntPtr connection, ref IntPtr errptr);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_notas_incluir(IntPtr connection, ref KovoNotas nota,
                                                       out int idnota, ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_itensnotas_incluir(IntPtr connection, ref KovoItensNotas item,
                                                            ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_contasnotas_incluir(IntPtr connection, ref KovoContasNotas parcela,
                                                             ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_cupom_incluir(IntPtr connection, ref KovoCupom cupom,
                                                       ref IntPtr errptr);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern UIntPtr kovo_cfop_vendas(ref KovoCfop args, byte[] buffer, UIntPtr size);

    // The trace of every connection opened afterwards (null: off); limit
    // in bytes, 0 for 16 MiB. The environment variable KOVOLINK_TRACE does
    // the same without a call.
    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_set_trace(IntPtr path, long limit, ref IntPtr errptr);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern void kovo_set_error_report_hook(KovoErrorReportHook hook, IntPtr context);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr kovo_windows1252_from_utf8(IntPtr utf8, ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr kovo_utf8_from_windows1252(IntPtr text, ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr kovo_windows1252_from_utf16([MarshalAs(UnmanagedType.LPWStr)] string utf16,
                                                            ref IntPtr errptr);
    [DllImport(Library, CallingConvention = Convention)]
    public static extern IntPtr kovo_utf16_from_windows1252(IntPtr text, ref IntPtr errptr);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern KovoResult kovo_date_from_iso8601([MarshalAs(UnmanagedType.LPStr)] string text,
                                                           out double date, ref IntPtr errptr);

    [DllImport(Library, CallingConvention = Convention)]
    public static extern void kovo_free(IntPtr pointer);

    /// <summary>A Windows-1252 text of the library (a message) as a .NET
    /// string; null for IntPtr.Zero.</summary>
    public static string FromWindows1252(IntPtr text) {
      if (text == IntPtr.Zero) return null;
      IntPtr ignored = IntPtr.Zero;
      IntPtr wide = kovo_utf16_from_windows1252(text, ref ignored);
      if (wide == IntPtr.Zero) {
        kovo_free(ignored);
        throw new OutOfMemoryException("kovolink: no memory for a message");
      }
      string result = Marshal.PtrToStringUni(wide);
      kovo_free(wide);
      return result;
    }

    /// <summary>The message in errptr, which it frees and clears.</summary>
    public static string TakeMessage(ref IntPtr errptr) {
      string message = FromWindows1252(errptr);
      kovo_free(errptr);
      errptr = IntPtr.Zero;
      return message;
    }

    /// <summary>A date and time "2024-03-07T18:00" as the day count of the structs.</summary>
    public static double Date(string iso8601) {
      IntPtr err = IntPtr.Zero;
      double date;
      if (kovo_date_from_iso8601(iso8601, out date, ref err) != KovoResult.Ok)
        throw new ArgumentException(TakeMessage(ref err));
      return date;
    }
  }

  /// <summary>Windows-1252 copies of .NET strings for the argument structs,
  /// freed together on Dispose. A character Windows-1252 cannot hold is
  /// refused with ArgumentException, never replaced.</summary>
  public sealed class KovoTexts : IDisposable {
    readonly List<IntPtr> owned = new List<IntPtr>();

    public IntPtr this[string text] {
      get {
        if (text == null) return IntPtr.Zero;  // the empty text
        IntPtr err = IntPtr.Zero;
        IntPtr converted = KovoNative.kovo_windows1252_from_utf16(text, ref err);
        if (converted == IntPtr.Zero) throw new ArgumentException(KovoNative.TakeMessage(ref err));
        owned.Add(converted);
        return converted;
      }
    }

    public void Dispose() {
      foreach (IntPtr text in owned) KovoNative.kovo_free(text);
      owned.Clear();
    }
  }
}
