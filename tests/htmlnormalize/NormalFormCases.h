#pragma once

// The normaliser's table of texts and their normal forms, and texts whose
// exact form is the parser's business: shared by the normaliser's tests and
// the test that reads them in a browser page.

namespace NormalFormCases {

struct Case {
    const char *name;
    const char *input;
    const char *expected;
};

// Every case is also checked for idempotence and against a browser's reading.
inline const Case normalCases[] = {
    {"empty", "", ""},
    {"plain_text", "Just a title", "Just a title"},
    {"entities", "Tom &amp; Jerry &copy; 2024 &lt;b&gt; &quot;q&quot; &nbsp;x &#65;&#x42; &bogus;",
     "Tom &amp; Jerry \xC2\xA9 2024 &lt;b&gt; \"q\" &nbsp;x AB &amp;bogus;"},
    {"stray_brackets", "a < b > c & d", "a &lt; b &gt; c &amp; d"},
    {"tag_case", "<P CLASS=Intro>Hi<BR/>there</P><IMG SRC='a.png' ALT=\"\">",
     "<p class=\"Intro\">Hi<br>there</p><img src=\"a.png\" alt=\"\">"},
    {"unclosed_tags", "<ul><li>one<li>two</ul><p>open<p>next", "<ul><li>one</li><li>two</li></ul><p>open</p><p>next</p>"},
    {"misnested", "<b><i>x</b>y</i>", "<b><i>x</i></b><i>y</i>"},
    {"iframe_kept",
     "<iframe width=560 height=315 src=\"https://www.example.com/embed/abc?a=1&amp;b=2\" "
     "frameborder=0 allowfullscreen></iframe>",
     "<iframe width=\"560\" height=\"315\" src=\"https://www.example.com/embed/abc?a=1&amp;b=2\" "
     "frameborder=\"0\" allowfullscreen=\"\"></iframe>"},
    {"object_embed_kept",
     "<object width=\"425\"><param name=\"movie\" value=\"http://x.example/v.swf\">"
     "<embed src=\"http://x.example/v.swf\" type=\"application/x-shockwave-flash\"></embed></object>",
     "<object width=\"425\"><param name=\"movie\" value=\"http://x.example/v.swf\">"
     "<embed src=\"http://x.example/v.swf\" type=\"application/x-shockwave-flash\"></object>"},
    {"non_ascii", "Caf\xC3\xA9 \xE2\x80\x93 \xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
     "Caf\xC3\xA9 \xE2\x80\x93 \xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {"attribute_escaping", "<a href=\"?a=1&b=2\" title='say \"hi\" <now>'>x</a>",
     "<a href=\"?a=1&amp;b=2\" title=\"say &quot;hi&quot; &lt;now&gt;\">x</a>"},
    {"raw_text_elements", "<style>p > a { color: red }</style><script>if (a < b && c) {}</script>",
     "<style>p > a { color: red }</style><script>if (a < b && c) {}</script>"},
    {"comments", "a<!-- note & <b> -->b", "a<!-- note & <b> -->b"},
    {"comment_left_open", "a<!-- runs <b>to</b> the end", "a<!-- runs <b>to</b> the end-->"},
    {"comment_closed_the_other_way", "a<!--b--!>c", "a<!--b-->c"},
    {"pre_leading_newline", "<pre>\n\nline</pre><textarea>\nx</textarea>", "<pre>\n\nline</pre><textarea>x</textarea>"},
    {"svg_names", "<svg viewbox=\"0 0 10 10\"><foreignobject></foreignobject><linearGradient/></svg>",
     "<svg viewBox=\"0 0 10 10\"><foreignObject></foreignObject><linearGradient></linearGradient></svg>"},
    {"document_wrapper", "<html><head></head><body><p>x</p></body></html>", "<p>x</p>"},
    {"unknown_elements_and_classes", "<div class=\"wp-caption\"><Custom-Tag data-x=1>t</Custom-Tag></div>",
     "<div class=\"wp-caption\"><custom-tag data-x=\"1\">t</custom-tag></div>"},
    {"line_breaks", "a\r\nb\rc", "a\nb\nc"},
    {"table_gets_body", "<table><tr><td>1</td></tr></table>", "<table><tbody><tr><td>1</td></tr></tbody></table>"},
    {"event_attributes_kept", "<img src=x onerror=\"alert(1)\">", "<img src=\"x\" onerror=\"alert(1)\">"},
    // The structures an asserting parser aborted on: inside MathML, <html>
    // is a MathML element like any other.
    {"foreign_frame_tags", "<math><html><mi><table></table><head></head><body></body></mi></html></math>",
     "<math><html><mi><table></table></mi></html></math>"},
    {"foreign_unclosed", "<math><html><mi><table></table>", "<math><html><mi><table></table></mi></html></math>"},
    {"form_keeps_its_text", "<form>b</form>", "<form>b</form>"},
    {"leading_blank_line_kept", "<pre>\n\nline</pre><textarea>\n\nx</textarea>",
     "<pre>\n\nline</pre><textarea>\n\nx</textarea>"},
    {"html5_void_elements", "<video><source src=a><source src=b></video>a<wbr>b",
     "<video><source src=\"a\"><source src=\"b\"></video>a<wbr>b"},
    // The text is the body's content: its own end of body and document
    // end nothing.
    {"text_after_the_document", "a</body>b</html>c", "abc"},
    {"head_elements_stay_in_place", "<title>T</title><h1>Head", "<title>T</title><h1>Head</h1>"},
    {"processing_instruction", "<?php echo 1; ?>x", "<!--?php echo 1; ?-->x"},
    // Controls stay what they are; a carriage return from a reference stays
    // one; NUL is dropped from text.
    {"control_characters",
     "a\x01"
     "b\x0C"
     "c&#13;d",
     "a\x01"
     "b\x0C"
     "c&#13;d"},
    // Names with a prefix keep it, and the parser takes them for what they
    // are: unknown elements, not the element after the colon.
    {"prefixed_names", "<O:P></O:P><st1:place w:st=\"on\">Paris</st1:place><v:shape id=s1><v:fill/></v:shape>",
     "<o:p></o:p><st1:place w:st=\"on\">Paris</st1:place><v:shape id=\"s1\"><v:fill></v:fill></v:shape>"},
    {"word_paragraph", "<p class=MsoNormal>First line<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>",
     "<p class=\"MsoNormal\">First line<o:p></o:p></p><p class=\"MsoNormal\"><o:p>&nbsp;</o:p></p>"},
    // "<!-->" and "<!--->" are empty comments to an HTML reader.
    {"abrupt_comment", "<p>a<!-->b</p><p>c</p>", "<p>a<!---->b</p><p>c</p>"},
    {"abrupt_comment_with_dash", "<p>a<!--->b</p><p>c</p>", "<p>a<!---->b</p><p>c</p>"},
    {"abrupt_comment_as_text_kept", "<script>a<!-->b</script><p title=\"<!-->\">c<!-- d <!--> e",
     "<script>a<!-->b</script><p title=\"&lt;!--&gt;\">c<!-- d <!--> e</p>"},
    // Formatting around blocks stays on what it covers.
    {"italics_around_paragraphs", "<i><p>First</p><p>Second</p></i>", "<i><p>First</p><p>Second</p></i>"},
    {"bold_around_a_paragraph", "<b>x<p>y</p>z</b>", "<b>x<p>y</p>z</b>"},
    {"formatting_around_blocks", "<u><p>a</p></u><small><div>b</div></small><big><h2>c</h2></big>",
     "<u><p>a</p></u><small><div>b</div></small><big><h2>c</h2></big>"},
    {"formatting_across_paragraphs", "<p><b>bold</p><p>still bold</b> not</p>",
     "<p><b>bold</b></p><p><b>still bold</b> not</p>"},
    {"formatting_closed_in_a_block", "<b>1<p>2</b>3</p>", "<b>1</b><p><b>2</b>3</p>"},
    // A word processor's conditional sections and CDATA are comments in HTML,
    // CDATA is text in SVG.
    {"word_list_conditionals",
     "<p class=MsoListParagraph><![if !supportLists]><span>1.<span>&nbsp;</span></span><![endif]>Item</p>",
     "<p class=\"MsoListParagraph\"><!--[if !supportLists]--><span>1.<span>&nbsp;</span></span><!--[endif]-->Item</p>"},
    {"cdata_in_html", "<p><![CDATA[x<y & z]]> after</p>", "<p><!--[CDATA[x<y & z]]--> after</p>"},
    {"cdata_in_svg", "<svg><text><![CDATA[a<b & c]]></text></svg>", "<svg><text>a&lt;b &amp; c</text></svg>"},
    // References to the C1 controls mean the Windows-1252 characters.
    {"windows_1252_references", "Don&#146;t &#147;quote&#148; &#150; dash &#128;&#x9F; &#x81;",
     "Don\xE2\x80\x99t \xE2\x80\x9Cquote\xE2\x80\x9D \xE2\x80\x93 dash \xE2\x82\xAC\xC5\xB8 \xC2\x81"},
    // The legacy entities are read without their semicolon, in attributes
    // only when no letter, digit or '=' follows.
    {"legacy_entities", "&copy 2009, &amp, &nbspd, &lt3, &notit; &notin; &bogus",
     "\xC2\xA9 2009, &amp;, &nbsp;d, &lt;3, \xC2\xACit; \xE2\x88\x89 &amp;bogus"},
    {"legacy_entities_in_attributes", "<a href=\"?a=1&copy=2&amp;b&nbspd&copy;&lt\" title=&copy>x</a>",
     "<a href=\"?a=1&amp;copy=2&amp;b&amp;nbspd\xC2\xA9&lt;\" title=\"\xC2\xA9\">x</a>"},
    {"stray_body_tags", "</body><b><body><p>", "<b><p></p></b>"},
    {"nested_forms_stay_apart", "<form><div></form><form>x</form>", "<form><div>x</div></form>"},
    {"plaintext_runs_to_the_end", "<div><plaintext>a</div><b>&amp;", "<div><plaintext>a</div><b>&amp;"},
    {"table_in_a_paragraph_closes_it", "<p>a<table><tr><td>b</td></tr></table>c</p>",
     "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table>c<p></p>"},
    {"text_put_before_a_table", "<table>x<tr><td>a</td></tr></table>", "x<table><tbody><tr><td>a</td></tr></tbody></table>"},
};

// Inputs whose exact form is the parser's business, but which must still
// settle after one pass and read as the original does.
inline const char *const awkwardInputs[] = {
    "<table>x<tr><td>a<td>b</table>",
    "<p><div>block in p</div></p>",
    "<a href=1><a href=2>nested</a></a>",
    "<noscript><b>no script</b></noscript>",
    "<template><li>t</template>",
    "<div><plaintext>a</div><b>",
    "<select><option>1<option>2</select>",
    "<math><mi>x</mi><annotation-xml encoding=\"text/html\"><p>q</p></annotation-xml></math>",
    "<svg><![CDATA[a<b]]><title>t</title></svg>",
    "<p>&nbsp;&nbsp;</p><br/><hr/>",
    "<b><p>x</b>y</p>",
    "<!DOCTYPE html><title>T</title><h1>Head",
    "</p></br></div>",
    "\xC3\x28 broken \xFF utf8",
    "<a href=\"x\" href=\"y\" HREF=z>dup</a>",
    // found by bench/normalize/fuzz_normalize
    "\x0B"
    "<marquee><nav value=\"https://example.com/a?b=1&amp;c=2\"/>\x0C",
    "<video></html><STRONG><p =x>a > b\x0B"
    "<details><pre>&#xD800;<BODY>\n\x0C"
    "</nav></tr><font>\x09"
    "<map></embed><textarea><option><!-- a -- b --><noscript>",
    "&#x110000;</body><STRONG>&amp;<object></plaintext></textarea></annotation-xml><form>b</form>\x7F"
    "&bogus;<listing>\n\x0D"
    "<body>&nbsp;</LEGEND><?<script>if (a < b) {}</script><fieldset\nonerror="
    "'https://example.com/a?b=1&amp;c=2' content=\"a\nb\"><a type=\"javascript:alert(1)\"><select>&gt;"
    "<script>if (a < b) {}</script><OPTION></hr>\xE6\x97\xA5<ol http-equiv=&lt;&gt;&amp;&quot; class "
    "alt='say \"hi\"'><!----></link></textarea><OPTION><?xml version=\"1.0\"?>",
    "<BASE>\"< p><rp><FIGURE>&amp</desc></body><a>\x09"
    "&#xD800;<custom-tag><HR><html/><u><select>"
    "<option>1<option>2</select></LI><body><p a=\"unclosed><sup>\x01"
    "</p></p>",
    "</tfoot><a href=1><a href=2>n</a></a><a <b><RP></body></tr></title><tr checked='' "
    "data-quillora-off-onclick=\"&nbsp;\" onerror='&bogus;' _x></optgroup>\xC2\x85/?<keygen></svg>\x01"
    "<figure><h3>&lt;\xE6\x97\xA5<VIDEO>?<TEMPLATE data-x='a\nb' width=data:text/html,<b>x</b> src><b>"
    "<!</tfoot><body a.b='<'><p a=\"unclosed></p>?",
};

}  // namespace NormalFormCases
