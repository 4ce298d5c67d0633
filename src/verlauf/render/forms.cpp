/*
 * Picks the writer of a history's rows by output form, with the table as the fallback; the chart
 * is chart_svg for all forms.
 */
#include "verlauf/render/forms.h"

#include "verlauf/render/chart_layout.h"

namespace murvelin {

history_writer history_writer_for(output_form form)
{
    history_writer w;
    w.rows = form == output_form::csv    ? make_csv
             : form == output_form::json ? make_json
                                         : make_table;
    w.chart = chart_svg;
    return w;
}

} // namespace murvelin
