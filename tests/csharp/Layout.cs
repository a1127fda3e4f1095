// The C# declarations of examples/csharp/Kovolink.cs as the runtime lays
// them out, in layout.c's form, and the C functions they declare.
//   mono Layout.exe layout      one line a field, then each struct's size
//   mono Layout.exe functions   the declared kovo_ functions, one a line
using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using Kovolink;

static class Layout {
  static readonly Tuple<Type, string>[] Structs = {
    Tuple.Create(typeof(KovoNotas), "kovo_notas"), Tuple.Create(typeof(KovoItensNotas), "kovo_itensnotas"),
    Tuple.Create(typeof(KovoContasNotas), "kovo_contasnotas"), Tuple.Create(typeof(KovoCupom), "kovo_cupom"),
    Tuple.Create(typeof(KovoCfop), "kovo_cfop")
  };

  static string Kind(Type t) {
    if (t == typeof(int)) return "INT";
    if (t == typeof(IntPtr)) return "POINTER";
    if (t == typeof(double)) return "DOUBLE";
    return "UNEXPECTED:" + t.Name;
  }

  static int Main(string[] args) {
    if (args.Length == 1 && args[0] == "layout") {
      foreach (var s in Structs) {
        var fields = s.Item1.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance)
                         .OrderBy(f => (long)Marshal.OffsetOf(s.Item1, f.Name));
        foreach (var f in fields)
          Console.WriteLine(s.Item2 + " " + f.Name + " " + (long)Marshal.OffsetOf(s.Item1, f.Name) + " " +
                            Kind(f.FieldType));
      }
      foreach (var s in Structs) Console.WriteLine(s.Item2 + " size " + Marshal.SizeOf(s.Item1));
      return 0;
    }
    if (args.Length == 1 && args[0] == "functions") {
      foreach (var m in typeof(KovoNative).GetMethods(BindingFlags.Public | BindingFlags.Static)
                            .Where(m => m.GetCustomAttributes(typeof(DllImportAttribute), false).Length > 0)
                            .OrderBy(m => m.Name, StringComparer.Ordinal))
        Console.WriteLine(m.Name);
      return 0;
    }
    Console.Error.WriteLine("usage: Layout.exe layout|functions");
    return 2;
  }
}
