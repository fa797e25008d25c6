// The callback registry: every row resolves to its function through the
// toolkit's table, and the window code's rows follow the core's.
#include <set>

#include "app/callbacks.h"
#include "app/interaction.h"
#include "app/reference_dialog.h"
#include "app/tests/app_test_support.h"

namespace {

int windowFunction(KuxElement*) { return KUX_DEFAULT; }

TEST_F(AppTest, EveryCoreNameResolves) {
  std::set<std::string> names;
  std::set<KuxCallback> functions;
  for (const CallbackRow& row : core_callbacks()) {
    EXPECT_EQ(KuxGetFunction(row.name), row.function) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    functions.insert(row.function);
  }
  // One function answers two names: Cancel and the close box of the diagram.
  EXPECT_EQ(names.size(), functions.size() + 1);
  EXPECT_EQ(KuxGetFunction("close_refpto_cb"), KuxGetFunction("cancelarrefpto_cb"));
  EXPECT_EQ(KuxGetFunction("remobjptotimeb_cb"), KuxCallbackOf(remobjptotimeb_cb));
  EXPECT_EQ(KuxGetFunction("button_refpto_cb"), KuxCallbackOf(button_refpto_cb));

  const CallbackRow windowRows[] = {{"redraw_cb", windowFunction}, {"exit_cb", windowFunction}};
  register_callbacks(windowRows);
  EXPECT_EQ(KuxGetFunction("redraw_cb"), KuxCallbackOf(windowFunction));
  EXPECT_EQ(KuxGetFunction("load_imag_cb"), core_callbacks()[1].function);
}

}  // namespace
