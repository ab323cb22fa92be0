/* The initial-letter module in JavaScriptCore (the desktop host's engine, with the system's
 * ICU), run without a display: every case of the shared table must hold.
 * Usage: jsc_initial_letter_test <built initial-letter.js> <initial-letter-cases.json> */
#include <jsc/jsc.h>
#include <stdio.h>

/* Evaluates to a function and does not run it yet, so the table goes in as a value instead of
   being pasted into script text. Failures are gathered and joined by newlines, so one run shows
   them together and an empty string means that nothing failed. Writing the order test as not less
   than zero also catches undefined and NaN. */
static const char *check =
    "(function (cases) {"
    "  var L = TavroInitialLetter, failures = [];"
    "  cases.letters.forEach(function (c) {"
    "    var got = L.getInitialLetter(c[0]);"
    "    if (got !== c[1]) failures.push(JSON.stringify(c[0]) + ' gave ' + got + ', expected ' + c[1]);"
    "  });"
    "  cases.orders.forEach(function (c) {"
    "    if (!(L.compareByInitialLetter(c[0], c[1]) < 0))"
    "      failures.push(JSON.stringify(c[0]) + ' does not come before ' + JSON.stringify(c[1]));"
    "  });"
    "  return failures.join('\\n');"
    "})";

/* Gives back 1 so that main can report and set its exit status in one statement. A null detail
   drops the colon too. */
static int fail(const char *what, const char *detail) {
  fprintf(stderr, "initial letters in JavaScriptCore: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  return 1;
}

int main(int argc, char **argv) {
  gchar *module = NULL, *cases = NULL;
  gsize module_len = 0, cases_len = 0;
  JSCContext *ctx;
  JSCException *e;
  JSCValue *fn, *table, *result;
  char *text;
  int status = 0;

  if (argc != 3) return fail("usage: jsc_initial_letter_test MODULE CASES", NULL);
  if (!g_file_get_contents(argv[1], &module, &module_len, NULL)) return fail("cannot read", argv[1]);
  if (!g_file_get_contents(argv[2], &cases, &cases_len, NULL)) return fail("cannot read", argv[2]);

  ctx = jsc_context_new();
  /* Run only for its effect on the context: it has to define TavroInitialLetter, which the check
     looks up later. */
  g_object_unref(jsc_context_evaluate(ctx, module, (gssize)module_len));
  if ((e = jsc_context_get_exception(ctx))) return fail("the module failed", jsc_exception_get_message(e));
  table = jsc_value_new_from_json(ctx, cases);
  fn = jsc_context_evaluate(ctx, check, -1);
  /* G_TYPE_NONE ends the list of type and value pairs; the table is the single argument. */
  result = jsc_value_function_call(fn, JSC_TYPE_VALUE, table, G_TYPE_NONE);
  /* A script error is kept on the context, so it has to be asked for before the result is read as
     text. */
  if ((e = jsc_context_get_exception(ctx))) return fail("the check failed", jsc_exception_get_message(e));
  text = jsc_value_to_string(result);
  if (text[0] != '\0') {
    status = fail("cases that do not hold", text);
  } else {
    printf("initial letters in JavaScriptCore: all cases hold\n");
  }
  g_free(text);
  g_object_unref(result);
  g_object_unref(fn);
  g_object_unref(table);
  g_object_unref(ctx);
  g_free(module);
  g_free(cases);
  return status;
}
