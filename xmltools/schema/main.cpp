// schema: validates an XML instance document against XML Schema with the
// XML library's schema processor.
#include <direct.h>

#include <cstdio>
#include <ctime>

#include "drxxml.h"
#include "settings.h"

namespace schema {

namespace {

// Writes `text` only when progress output (-X) is on; `fputs` adds no newline, so each caller's
// text carries its own.
void Progress(const Settings& s, const char* text) {
  if (s.progress) fputs(text, stdout);
}

// With -0 every exit code becomes 0, so a validation failure (6) also exits 0.
int Exit(const Settings& s, int code) { return s.zero ? 0 : code; }

void SetOptions(XmlSchemaCtx* sc, unsigned options) {
  if (options < 1 || options > 7) return;
  const char* names[3] = {nullptr, nullptr, nullptr};
  int n = 0;
  // The chosen names are packed to the front, so the variadic call always gets name/value pairs
  // ending in nullptr; e.g. 5 packs "ignore_id_constraint" and "ignore_par_val_rest" and takes the
  // two-name call.
  if (options & 1) names[n++] = "ignore_id_constraint";
  if (options & 2) names[n++] = "ignore_sch_location";
  if (options & 4) names[n++] = "ignore_par_val_rest";
  // `n` is 1 to 3 here because 1..7 has at least one bit set; the last branch is the three-name
  // case, 7.
  if (n == 1) XmlSchemaSetValidateOptions(sc, names[0], 1, nullptr);
  else if (n == 2) XmlSchemaSetValidateOptions(sc, names[0], 1, names[1], 1, nullptr);
  else XmlSchemaSetValidateOptions(sc, names[0], 1, names[1], 1, names[2], 1, nullptr);
}

// Divides the clock ticks elapsed since `since` by the repetition count; the division by 1000 and
// the multiplication by 1000 cancel, so 2500 ticks over 100 repetitions give 25.
double PerRepetitionMs(clock_t since, unsigned repetitions) {
  return static_cast<double>(clock() - since) / 1000.0 * 1000.0 / repetitions;
}

// Calls with odd arguments against the library (-c), after a schema load.
void ExtraCalls(XmlCtx* ctx, XmlSchemaCtx* sc, const char* schema_uri, const char* instance, XmlStatus* status) {
  // A second schema context, separate from `sc`, loads the schema, unloads it and loads it again
  // with force_assessment off.
  XmlSchemaCtx* second = XmlSchemaCreate(ctx, status, "no_conversion", 1, nullptr);
  if (second == nullptr) {
    printf("(This shouldn't fail) Failed, code %u!\n", *status);
  } else {
    *status = XmlSchemaLoad(second, schema_uri, "force_assessment", 1, nullptr);
    if (*status == 0) *status = XmlSchemaUnload(second, nullptr);
    if (*status != 0) printf("(This shouldn't fail) Failed, code %u!\n", *status);
    *status = XmlSchemaLoad(second, schema_uri, "force_assessment", 0, nullptr);
    if (*status != 0) printf("(This shouldn't fail) Failed, code %u!\n", *status);
    XmlSchemaDestroy(second);
  }
  // "no_conversion1" is expected to be refused, so a null context prints the "should fail" line.
  XmlSchemaCtx* third = XmlSchemaCreate(ctx, status, "no_conversion1", 1, nullptr);
  if (third == nullptr) printf("(This should fail) Failed, code %u!\n", *status);
  else XmlSchemaDestroy(third);
  const char* ns = XmlSchemaTargetNamespace(sc, schema_uri);
  printf("Target Namespace of %s is \"%s\"\n", schema_uri != nullptr ? schema_uri : "(null)",
         ns != nullptr ? ns : "(null)");
  // The instance is not a loaded schema, so no target namespace is expected for it.
  if (XmlSchemaTargetNamespace(sc, instance) == nullptr) fputs("This should return NULL.\n", stdout);
  *status = XmlSchemaSetValidateOptions(sc, "ignore_id_constraint", 1, nullptr);
  if (*status != 0) printf("(This shouldn't fail) Failed, code %u!\n", *status);
  *status = XmlSchemaSetValidateOptions(sc, "ignore_id_constraint", 0, nullptr);
  if (*status != 0) printf("(This shouldn't fail) Failed, code %u!\n", *status);
  // Each schema entry point is called with null arguments and its result discarded.
  XmlSchemaLoad(nullptr, nullptr, nullptr);
  XmlSchemaLoadedList(nullptr, nullptr, 0);
  XmlSchemaUnload(nullptr, nullptr);
  XmlSchemaSetErrorHandler(nullptr, nullptr, nullptr);
  XmlSchemaErrorWhere(nullptr, nullptr, nullptr);
  XmlSchemaSetValidateOptions(nullptr, nullptr);
  XmlSchemaValidate(nullptr, nullptr, nullptr);
  XmlSchemaDestroy(nullptr);
  XmlSchemaClean(nullptr);
  XmlSchemaTargetNamespace(nullptr, nullptr);
  XmlSchemaTargetNamespace(sc, instance);
  *status = XmlSchemaSetValidateOptions(sc, "ignore_id1_constraint", 0, nullptr);
  if (*status != 0) printf("(This should fail) Failed, code %u!\n", *status);
}

}  // namespace

// A non-negative parse result (0 after -v, 1 after a bad switch) is returned as is, without
// passing through Exit, so -0 does not apply to it.
int SchemaMain(int argc, char** argv) {
  Settings s;
  int rc = ParseCommandLine(argc, argv, &s);
  if (rc >= 0) return rc;
  if (s.extra_calls) {
    XmlSchemaVersion();
    XmlSchemaCreate(nullptr, nullptr, nullptr);
  }
  if (s.operands.empty()) {
    PrintUsage(argc > 0 ? argv[0] : "schema");
    return Exit(s, 1);
  }
  // Operands are instance, optional schema and optional working directory; any further operands
  // are ignored.
  const char* instance = s.operands[0];
  const char* schema_uri = s.operands.size() > 1 ? s.operands[1] : nullptr;
  // Relative names must not resolve against another directory than the
  // one named: a directory that cannot be entered fails the run.
  if (s.operands.size() > 2 && _chdir(s.operands[2]) != 0) {
    printf("Cannot change to working directory '%s'.\n", s.operands[2]);
    return Exit(s, 1);
  }

  XmlStatus status = 0;
  Progress(s, "Initializing XML package...\n");
  XmlCtx* ctx = XmlCreateNew(&status, "lsxtest", nullptr, nullptr, nullptr, "data_encoding", s.DataEncoding(), nullptr);
  if (status != 0 || ctx == nullptr) {
    printf("Failed to initialze XML meta context, error %u\n", status);
    return Exit(s, 1);
  }

  if (s.progress) printf("Parsing instance '%s' ...\n", instance);
  XmlDoc* doc = XmlLoadDom(ctx, &status, s.instance_as_file ? "file" : "uri", instance, "default_input_encoding",
                           s.input_encoding, nullptr);
  if (doc == nullptr) {
    printf("Parse of %s failed, error %u\n", instance, status);
    return Exit(s, 2);
  }
  // The schema is parsed here only to report a malformed schema with exit code 3; its DOM is freed
  // at once and the load below uses the URI.
  if (schema_uri != nullptr) {
    if (s.progress) printf("Parsing schema '%s' ...\n", schema_uri);
    // Only -F makes the schema a file name; -f alone still reads it as a URI.
    XmlDoc* schema_doc = XmlLoadDom(ctx, &status, s.schema_as_file ? "file" : "uri", schema_uri,
                                    "default_input_encoding", s.input_encoding, nullptr);
    if (schema_doc == nullptr) {
      printf("Parse of %s failed, error %u\n", schema_uri, status);
      return Exit(s, 3);
    }
    ctx->ctxops->DocumentFree(ctx, schema_doc);
  }
  // Validation works on the root element of the instance DOM.
  XmlNode* root = ctx->domops->DomDocumentElement(ctx, doc);

  Progress(s, "Initializing Schema package...\n");
  XmlSchemaCtx* sc = XmlSchemaCreate(ctx, &status, nullptr);
  if (sc == nullptr) {
    printf("Failed, code %u!\n", status);
    return Exit(s, 4);
  }
  Progress(s, "Validating document...\n");
  // Options are set before any load or validation so that all repetitions use them.
  SetOptions(sc, s.options);

  clock_t since = 0;
  // Registration timing uses a fresh XML context and schema context on each repetition, so no load
  // is cached in `sc`; `since` is then reset for the validation timing.
  if (s.timing) {
    since = clock();
    for (unsigned i = 0; i < s.repetitions; ++i) {
      XmlStatus st = 0;
      XmlCtx* c = XmlCreateNew(&st, "lsxtest", nullptr, nullptr, nullptr, "data_encoding", s.DataEncoding(), nullptr);
      XmlSchemaCtx* t = XmlSchemaCreate(c, &st, nullptr);
      if (t == nullptr) {
        printf("Failed, code %u!\n", st);
        return 1;
      }
      XmlSchemaLoad(t, schema_uri, "force_assessment", 1, nullptr);
      XmlSchemaDestroy(t);
      if (c != nullptr) c->ctxops->ContextDestroy(c);
    }
    printf("Schema registration time = %ems\n", PerRepetitionMs(since, s.repetitions));
    since = clock();
  }

  int result = 0;
  bool failed_before = false;
  bool print_failed = false;
  // The schema is loaded on the first pass unless -i is given, and again after any failed
  // validation.
  for (unsigned i = 0; i < s.repetitions; ++i) {
    if ((i == 0 && !s.ignore_schema) || failed_before) {
      status = XmlSchemaLoad(sc, schema_uri, nullptr);
      // With -c the extra calls follow each load and `status` is forced to 0, so a failed load
      // does not end the run.
      if (s.extra_calls) {
        ExtraCalls(ctx, sc, schema_uri, instance, &status);
        status = 0;
      }
      // A failed load ends the loop with 5; a failed validation sets 6 and the loop goes on, and a
      // later success does not clear it.
      if (status != 0) {
        result = 5;
        break;
      }
    }
    status = XmlSchemaValidate(sc, ctx, root);
    if (status != 0) {
      if (s.progress) printf("Validation failed, error %u\n", status);
      result = 6;
      failed_before = true;
    } else if (!s.timing) {
      if (s.print_instance) {
        // Flushed so that text already buffered comes out before the library prints the instance.
        fflush(stdout);
        if (LpxPrintStream(stdout, root, 4, 0) != 0) print_failed = true;
      } else {
        fputs("Document is valid.\n", stdout);
      }
    }
  }
  if (s.timing) printf("Validation time = %ems\n", PerRepetitionMs(since, s.repetitions));

  // A verdict or instance that did not reach standard output is a failed run.
  bool written = fflush(stdout) == 0 && ferror(stdout) == 0;
  ctx->ctxops->DocumentFree(ctx, doc);
  XmlSchemaDestroy(sc);
  ctx->ctxops->ContextDestroy(ctx);
  // Output failures only turn a 0 into 1; a 5 or 6 is kept.
  if (result == 0 && (print_failed || !written)) result = 1;
  return Exit(s, result);
}

}  // namespace schema

int main(int argc, char** argv) { return schema::SchemaMain(argc, argv); }
