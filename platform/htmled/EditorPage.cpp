/*
 * Hosts the HTML editor in a web page whose own scripts are switched off, while an editor script
 * injected into the application's isolated world does the editing and reports to the control
 * through a web channel object called editor. Every page shares one in-memory profile that carries
 * that script. loadShell loads a fixed shell document under a strict content policy, and
 * acceptNavigationRequest lets the main frame navigate only for that load. The control drives the
 * script through runEditorScript, quoting text with jsString, and reads the document back through
 * take, which answers with the change since the text the control already holds.
 */
#include "EditorPage.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace HtmlEditor {
namespace {

// The editing shell. The policy allows no script at all in the document
// (the editor's own script runs in an isolated world, outside the policy's
// reach), pictures, media, styles and fonts from anywhere, and frames only
// from web addresses.
const char shellHtml[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'none'; object-src 'none'; img-src * data: blob:; media-src *; style-src * 'unsafe-inline'; font-src * data:; frame-src http: https:; child-src http: https:; base-uri 'none'; form-action 'none'">
<style>
html, body { margin: 0; padding: 0; }
html { font-family: sans-serif; }  /* its size is the page's default (see EditorPage) */
body { min-height: 100vh; box-sizing: border-box; padding: 6px 8px; outline: none; overflow-wrap: break-word; }
img, iframe, embed, object, video { max-width: 100%; }
</style>
</head><body contenteditable="true" spellcheck="true"></body></html>)";

// The editor's own script, run in the application's isolated world. It talks
// to the control through the bridge object "editor" only.
const char editorScript[] = R"(
(function () {
  'use strict';
  var generation = 0;
  var keys = 0;    // key presses that reached the document (see THTMLed::syncFromPage)
  var shown = '';  // the page's own text of the document right after it was loaded
  var shownAsSent = false;  // whether that is the very text the control sent
  var given = null;  // the text the last take handed over, and its number
  var givenId = -1;
  var takes = 0;
  // The document's text as last put together, valid until the next change.
  var latest = null;
  var dirty = false;
  var bridge = null;
  var enabled = true;

  // A long document is edited through a stretch around the caret. The
  // browser's own work for each key grows with the editable element that
  // holds the caret and with the number of blocks side by side in one
  // parent, so in a long document the body holds three plain blocks: the
  // part before the stretch, the stretch itself (the only editable element)
  // and the part after it. They have no margin, padding or border, so the
  // blocks they hold are laid out as before (margins collapse through them).
  // The stretch follows the caret and always covers every top-level node
  // edited since the document was loaded, so that the browser's undo finds
  // what it changed. The document's text is the three parts' text put
  // together.
  var LONG_TEXT = 65536;  // a document with more text than this...
  var LONG_NODES = 500;   // ...or more top-level nodes than this is long
  var REACH = 16384;      // text kept editable on each side of the caret
  var EDGE = 6144;        // the stretch moves when the caret comes closer than this to its end
  var NODE_WEIGHT = 16;   // a node counts as that much text
  var parts = null;       // {before, host, after} while the document is long
  var hostWeight = 0;     // how much the stretch holds
  var editLo = null;      // the first and the last top-level node edited
  var editHi = null;
  var composing = false;

  function report() {
    if (bridge)
      bridge.documentEdited(generation, keys);
  }
  // Whether the keyboard is in an embedded frame, whose keys the document
  // never sees.
  function keysElsewhere() {
    var a = document.activeElement;
    return !!a && a !== document.body && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(a.tagName);
  }
  function caretAfter(node) {
    var sel = window.getSelection();
    var r = document.createRange();
    r.setStartAfter(node);
    r.collapse(true);
    sel.removeAllRanges();
    sel.addRange(r);
  }
  function editable() {
    return parts ? parts.host : document.body;
  }
  // The parts around the stretch change only when the stretch moves or
  // markup is inserted there: their text is kept until then.
  var partText = {before: null, after: null};
  function documentHtml() {
    if (!parts)
      return document.body.innerHTML;
    if (partText.before === null)
      partText.before = parts.before.innerHTML;
    if (partText.after === null)
      partText.after = parts.after.innerHTML;
    return parts.outerStart + partText.before + parts.host.innerHTML + partText.after + parts.outerEnd;
  }
  // Puts the parts' text together while the page is idle, so that a read
  // finds it ready.
  var warming = false;
  function warmPartText() {
    if (warming || !parts)
      return;
    warming = true;
    requestIdleCallback(function () {
      warming = false;
      if (parts)
        documentHtml();
    });
  }
  function noteChanges(records) {
    for (var i = 0; i < records.length; ++i) {
      dirty = true;
      if (parts && !parts.host.contains(records[i].target))
        partText.before = partText.after = null;
    }
  }
  var observer = new MutationObserver(noteChanges);
  observer.observe(document.body, {childList: true, subtree: true, characterData: true, attributes: true});
  // How much the two texts have in common at their start and at their end,
  // never splitting a character written as two code units.
  function common(a, b) {
    var n = Math.min(a.length, b.length);
    var start = 0;
    while (start < n && a.charCodeAt(start) === b.charCodeAt(start))
      ++start;
    if (start > 0 && start < n && (a.charCodeAt(start - 1) & 0xFC00) === 0xD800)
      --start;
    var end = 0;
    while (end < n - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end))
      ++end;
    if (end > 0 && (a.charCodeAt(a.length - end) & 0xFC00) === 0xDC00)
      --end;
    return [start, end];
  }

  // --- the stretch of a long document ---
  function isPart(node) {
    return node === parts.before || node === parts.host || node === parts.after;
  }
  function isUnit(node) {
    return !!node && !!node.parentNode && isPart(node.parentNode);
  }
  function firstUnit() {
    return parts.before.firstChild || parts.host.firstChild || parts.after.firstChild;
  }
  function lastUnit() {
    return parts.after.lastChild || parts.host.lastChild || parts.before.lastChild;
  }
  // The top-level node after u (before it, backwards), across the parts.
  function stepUnit(u, forward) {
    var sibling = forward ? u.nextSibling : u.previousSibling;
    if (sibling)
      return sibling;
    var order = forward ? [parts.before, parts.host, parts.after] : [parts.after, parts.host, parts.before];
    for (var i = order.indexOf(u.parentNode) + 1; i > 0 && i < 3; ++i) {
      var next = forward ? order[i].firstChild : order[i].lastChild;
      if (next)
        return next;
    }
    return null;
  }
  function precedes(a, b) {
    return a !== b && !!(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);
  }
  function earlier(a, b) {
    return !a ? b : !b ? a : precedes(b, a) ? b : a;
  }
  function later(a, b) {
    return !a ? b : !b ? a : precedes(a, b) ? b : a;
  }
  // A position as a top-level node and where it lies: inside it, or just
  // before or after it (a position in the body or between the parts' nodes).
  function placeOf(node, offset) {
    if (!node)
      return null;
    var list = [parts.before, parts.host, parts.after];
    var root = parts.root;
    if (node !== root && !root.contains(node)) {
      // outside the blocks that hold the parts: before or after them all
      var start = !!(root.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_PRECEDING);
      if (node.contains(root)) {
        var child = root;
        while (child.parentNode !== node)
          child = child.parentNode;
        start = offset <= Array.prototype.indexOf.call(node.childNodes, child);
      }
      node = root;
      offset = start ? 0 : 3;
    }
    if (node === root) {
      node = list[Math.min(offset, 2)];
      offset = offset > 2 ? node.childNodes.length : 0;
    }
    var i = list.indexOf(node);
    if (i < 0) {
      var u = node;
      while (u && !isUnit(u))
        u = u.parentNode;
      return u ? {unit: u, side: 'in', node: node, offset: offset} : null;
    }
    if (node.childNodes[offset])
      return {unit: node.childNodes[offset], side: 'before'};
    if (offset > 0 && node.lastChild)
      return {unit: node.lastChild, side: 'after'};
    for (var j = i + 1; j < 3; ++j) {
      if (list[j].firstChild)
        return {unit: list[j].firstChild, side: 'before'};
    }
    for (var k = i - 1; k >= 0; --k) {
      if (list[k].lastChild)
        return {unit: list[k].lastChild, side: 'after'};
    }
    return null;
  }
  function pointAt(place) {
    if (place.side === 'in')
      return [place.node, place.offset];
    var parent = place.unit.parentNode;
    var i = Array.prototype.indexOf.call(parent.childNodes, place.unit);
    return [parent, place.side === 'after' ? i + 1 : i];
  }
  // How much of the document a node stands for; kept until the node is
  // edited (an estimate: it only sizes the stretch).
  var weights = new WeakMap();
  function weight(node) {
    var w = weights.get(node);
    if (w === undefined) {
      var t = node.nodeType === Node.ELEMENT_NODE || node.nodeType === Node.TEXT_NODE;
      w = NODE_WEIGHT + (t ? node.textContent.length : 0);
      weights.set(node, w);
    }
    return w;
  }
  // Whether a node starts or ends a line of its own where it stands, so that
  // the stretch may begin or end beside it.
  function isBlock(node) {
    if (node.nodeType !== Node.ELEMENT_NODE)
      return false;
    var s = getComputedStyle(node);
    return s.float === 'none' && (s.position === 'static' || s.position === 'relative')
        && /^(block|flex|grid|table|list-item|flow-root)$/.test(s.display);
  }
  function mayPart(first, second) {
    return isBlock(first) || isBlock(second) || (first.nodeType === Node.ELEMENT_NODE && first.tagName === 'BR');
  }
  // The node REACH away from u (towards the end when forward), at a place
  // where the stretch may end.
  function reach(u, forward, far) {
    var n = 0;
    for (;;) {
      var v = stepUnit(u, forward);
      if (!v)
        return u;
      if (n >= far && (forward ? mayPart(u, v) : mayPart(v, u)))
        return u;
      n += weight(v);
      u = v;
    }
  }
  function room(u, forward, limit) {
    var n = 0;
    for (var v = forward ? u.nextSibling : u.previousSibling; v && n < limit; v = forward ? v.nextSibling : v.previousSibling)
      n += weight(v);
    return n;
  }
  // Edited nodes that went (joined to others, or moved into a new list) are
  // represented by the stretch's ends: it held them.
  function editedSpan() {
    if (!editLo)
      return null;
    if (!isUnit(editLo))
      editLo = parts.host.firstChild || firstUnit();
    if (!isUnit(editHi))
      editHi = parts.host.lastChild || lastUnit();
    return editLo && editHi ? [editLo, editHi] : null;
  }
  function markEdited() {
    if (!parts)
      return;
    var sel = window.getSelection();
    var a = placeOf(sel.anchorNode, sel.anchorOffset);
    var f = placeOf(sel.focusNode, sel.focusOffset);
    var span = editedSpan();
    var lo = span ? span[0] : null;
    var hi = span ? span[1] : null;
    [a, f].forEach(function (p) {
      if (p) {
        weights.delete(p.unit);
        lo = earlier(lo, p.unit);
        hi = later(hi, p.unit);
      }
    });
    editLo = lo;
    editHi = hi;
  }
  // Moves the stretch so that it holds the nodes lo to hi, the selection
  // staying where it was.
  function holdStretch(lo, hi) {
    var b = parts.before, h = parts.host, a = parts.after;
    if (!lo || !hi || (h.firstChild === lo && h.lastChild === hi))
      return;
    var sel = window.getSelection();
    var anchor = placeOf(sel.anchorNode, sel.anchorOffset);
    var focus = placeOf(sel.focusNode, sel.focusOffset);
    var active = document.activeElement;
    var unfocused = !active || active === document.body;
    noteChanges(observer.takeRecords());
    while (h.firstChild && precedes(h.firstChild, lo))
      b.appendChild(h.firstChild);
    while (h.lastChild && precedes(hi, h.lastChild))
      a.insertBefore(h.lastChild, a.firstChild);
    if (!h.firstChild && lo.parentNode === a) {
      while (a.firstChild !== lo)
        b.appendChild(a.firstChild);
    }
    if (!h.firstChild && hi.parentNode === b) {
      while (b.lastChild !== hi)
        a.insertBefore(b.lastChild, a.firstChild);
    }
    while (lo.parentNode === b)
      h.insertBefore(b.lastChild, h.firstChild);
    while (hi.parentNode === a)
      h.appendChild(a.firstChild);
    hostWeight = 0;
    for (var n = h.firstChild; n; n = n.nextSibling)
      hostWeight += weight(n);
    // Moving nodes between the parts changes nothing in the document.
    observer.takeRecords();
    partText.before = partText.after = null;
    warmPartText();
    if (anchor && focus) {
      var p = pointAt(anchor), q = pointAt(focus);
      sel.setBaseAndExtent(p[0], p[1], q[0], q[1]);
      if (enabled && unfocused && h.contains(q[0]) && h.contains(p[0])) {
        h.focus({preventScroll: true});
        if (sel.anchorNode !== p[0] || sel.anchorOffset !== p[1] || sel.focusNode !== q[0] || sel.focusOffset !== q[1])
          sel.setBaseAndExtent(p[0], p[1], q[0], q[1]);
      }
    }
  }
  // The stretch for a selection from unit x to unit y, reaching `before` and
  // `after` beyond them.
  function stretchFor(x, y, before, after) {
    var lo = earlier(x, y), hi = later(x, y);
    var span = editedSpan();
    if (span) {
      lo = earlier(lo, span[0]);
      hi = later(hi, span[1]);
    }
    return [reach(lo, false, before), reach(hi, true, after)];
  }
  // Keeps the stretch around the selection (after the browser moved it).
  function followSelection() {
    if (!parts || composing)
      return;
    var sel = window.getSelection();
    var a = placeOf(sel.anchorNode, sel.anchorOffset);
    var f = placeOf(sel.focusNode, sel.focusOffset);
    if (!a || !f)
      return;
    var h = parts.host;
    var x = earlier(a.unit, f.unit), y = later(a.unit, f.unit);
    var inside = x.parentNode === h && y.parentNode === h;
    // (a stretch grown for a selection or an edit no longer there shrinks)
    if (inside && (!parts.before.firstChild || room(x, false, EDGE) >= EDGE)
        && (!parts.after.firstChild || room(y, true, EDGE) >= EDGE) && hostWeight <= 6 * REACH)
      return;
    var s = stretchFor(x, y, REACH, REACH);
    holdStretch(s[0], s[1]);
  }
  // Before a key that moves the caret far: the stretch reaches where it goes.
  function beforeMovingKey(e) {
    if (!parts || !enabled || composing || e.altKey)
      return;
    var ctrl = e.ctrlKey || e.metaKey;
    var sel = window.getSelection();
    var a = placeOf(sel.anchorNode, sel.anchorOffset);
    var f = placeOf(sel.focusNode, sel.focusOffset);
    var s = null;
    if (ctrl && !e.shiftKey && e.keyCode === 65) {  // select all
      e.preventDefault();
      holdStretch(firstUnit(), lastUnit());
      sel.selectAllChildren(parts.host);
      return;
    }
    if (!a || !f)
      return;
    if (ctrl && (e.keyCode === 35 || e.keyCode === 36)) {  // to the end, to the start
      // Done here: the browser's own move would start outside the stretch.
      e.preventDefault();
      var forward = e.keyCode === 35;
      var end = forward ? lastUnit() : firstUnit();
      s = stretchFor(e.shiftKey ? a.unit : end, end, REACH, REACH);
      holdStretch(s[0], s[1]);
      if (!e.shiftKey)
        sel.collapse(parts.host, 0);
      sel.modify(e.shiftKey ? 'extend' : 'move', forward ? 'forward' : 'backward', 'documentboundary');
      var at = sel.focusNode && (sel.focusNode.nodeType === Node.ELEMENT_NODE ? sel.focusNode : sel.focusNode.parentNode);
      if (at)
        at.scrollIntoView({block: 'nearest'});
      return;
    }
    if (!ctrl && (e.keyCode === 33 || e.keyCode === 34)) {  // a page up, a page down
      var down = e.keyCode === 34;
      s = stretchFor(a.unit, f.unit, down ? REACH : 3 * REACH, down ? 3 * REACH : REACH);
    }
    if (s)
      holdStretch(s[0], s[1]);
  }
  // A Shift+click beyond the stretch: the selection reaches the point
  // clicked (the browser's own would stop at the stretch's end).
  function beforeClick(e) {
    if (!parts || !enabled || composing || e.button !== 0 || !e.shiftKey || e.ctrlKey || e.altKey || e.metaKey)
      return;
    var sel = window.getSelection();
    var a = placeOf(sel.anchorNode, sel.anchorOffset);
    var point = document.caretRangeFromPoint(e.clientX, e.clientY);
    var to = point && placeOf(point.startContainer, point.startOffset);
    if (!a || !to || to.unit.parentNode === parts.host)
      return;
    e.preventDefault();
    var s = stretchFor(a.unit, to.unit, REACH, REACH);
    holdStretch(s[0], s[1]);
    var from = pointAt(a), end = pointAt(to);
    sel.setBaseAndExtent(from[0], from[1], end[0], end[1]);
  }
  function selectAll() {
    if (parts) {
      holdStretch(firstUnit(), lastUnit());
      window.getSelection().selectAllChildren(parts.host);
    } else {
      window.getSelection().selectAllChildren(document.body);
    }
  }
  function makePart(editableHost) {
    var p = document.createElement('quillora-part');
    p.style.cssText = 'display:block;margin:0;padding:0;border:0;outline:none;overflow-anchor:none';
    if (editableHost)
      p.contentEditable = enabled ? 'true' : 'false';
    return p;
  }
  function isLong(root) {
    if (root.childNodes.length > LONG_NODES)
      return true;
    return root.childNodes.length > 1 && root.textContent.length > LONG_TEXT;
  }
  // The block whose children are the document's blocks: the body, or the
  // one block that holds the whole document (a post kept in one outer
  // division, also several deep).
  function blocksRoot() {
    var root = document.body;
    for (var depth = 0; depth < 16; ++depth) {
      var only = null;
      for (var n = root.firstChild; n; n = n.nextSibling) {
        if (n.nodeType === Node.COMMENT_NODE || (n.nodeType === Node.TEXT_NODE && !n.data.trim()))
          continue;
        if (only || n.nodeType !== Node.ELEMENT_NODE)
          return root;
        only = n;
      }
      if (!only || !/^(DIV|SECTION|ARTICLE|MAIN|CENTER|BLOCKQUOTE|ASIDE|HEADER|FOOTER|NAV)$/.test(only.tagName)
          || !isBlock(only) || only.hasAttribute('contenteditable'))
        return root;
      root = only;
    }
    return root;
  }
  // Splits a freshly loaded long document into its parts, the stretch at its
  // start. The document's text put together from them must be the text the
  // page read: when it is not, the document stays one editable whole.
  function splitLong() {
    var body = document.body;
    parts = null;
    editLo = editHi = null;
    body.contentEditable = enabled ? 'true' : 'false';
    var root = blocksRoot();
    if (!isLong(root))
      return;
    var before = makePart(false), host = makePart(true), after = makePart(false);
    while (root.firstChild)
      after.appendChild(root.firstChild);
    // The text around the parts: the body's text with a mark where they go.
    var mark = document.createComment('quillora-parts-' + Math.random().toString(36).slice(2));
    root.appendChild(mark);
    var outer = body.innerHTML;
    var at = outer.indexOf('<!--' + mark.data + '-->');
    root.removeChild(mark);
    body.removeAttribute('contenteditable');
    root.appendChild(before);
    root.appendChild(host);
    root.appendChild(after);
    parts = {root: root, before: before, host: host, after: after, outerStart: outer.slice(0, at),
             outerEnd: outer.slice(at + mark.data.length + 7)};
    var first = after.firstChild;
    holdStretch(first, reach(first, true, REACH));
    if (at < 0 || documentHtml() !== shown) {
      while (root.firstChild)
        root.removeChild(root.firstChild);
      while (before.firstChild || host.firstChild || after.firstChild)
        root.appendChild((before.firstChild ? before : host.firstChild ? host : after).firstChild);
      parts = null;
      body.contentEditable = enabled ? 'true' : 'false';
    }
  }

  window.quilloraEditor = {
    load: function (gen, html, isEnabled) {
      generation = gen;
      enabled = isEnabled;
      document.body.innerHTML = html;
      shown = document.body.innerHTML;
      shownAsSent = shown === html;
      given = null;
      givenId = -1;
      splitLong();
      observer.takeRecords();
      latest = shown;
      dirty = false;
    },
    setEnabled: function (on) {
      enabled = on;
      editable().contentEditable = on ? 'true' : 'false';
    },
    // Inserts markup at the caret (at the end when the caret is not in the
    // document). The markup is parsed into an inert template first.
    insert: function (gen, html) {
      if (gen !== generation)
        return;
      var body = document.body;
      var sel = window.getSelection();
      var range = null;
      if (sel && sel.rangeCount > 0 && body.contains(sel.getRangeAt(0).commonAncestorContainer))
        range = sel.getRangeAt(0);
      if (range && parts && !parts.before.contains(range.commonAncestorContainer)
          && !parts.host.contains(range.commonAncestorContainer) && !parts.after.contains(range.commonAncestorContainer)) {
        // between the parts or outside them: at the top-level node there
        var place = placeOf(range.startContainer, range.startOffset);
        range = null;
        if (place) {
          var point = pointAt(place);
          range = document.createRange();
          range.setStart(point[0], point[1]);
        }
      }
      var t = document.createElement('template');
      t.innerHTML = html;
      var last = t.content.lastChild;
      if (range) {
        range.deleteContents();
        range.insertNode(t.content);
      } else {
        (parts ? parts.after : body).appendChild(t.content);
      }
      if (last)
        caretAfter(last);
      noteChanges(observer.takeRecords());
      partText.before = partText.after = null;
      report();
    },
    command: function (name, value) {
      document.execCommand(name, false, value === undefined ? null : value);
      report();
    },
    selectAll: selectAll,
    // [generation, keys seen, whether the keyboard is in an embedded frame]
    keys: function () {
      return [generation, keys, keysElsewhere()];
    },
    // The document's text as the page holds it.
    html: documentHtml,
    // The control holds the text numbered `held` (0: the text it loaded the
    // page with). [generation, keys seen, state, text, base, start, end,
    // number]: state 0 the document as loaded, 1 as the text the control
    // holds, 2 changed: the text numbered `number` is the base text's first
    // `start` and last `end` code units with `text` between them (base -1:
    // `text` is the whole).
    take: function (held) {
      noteChanges(observer.takeRecords());
      if (dirty || latest === null) {
        latest = documentHtml();
        dirty = false;
      }
      var html = latest;
      if (html === shown) {
        given = null;
        givenId = -1;
        return [generation, keys, 0, ''];
      }
      if (held === givenId && html === given)
        return [generation, keys, 1, ''];
      var base = held === givenId ? given : held === 0 && shownAsSent ? shown : null;
      given = html;
      givenId = ++takes;
      if (base === null)
        return [generation, keys, 2, html, -1, 0, 0, givenId];
      var same = common(base, html);
      return [generation, keys, 2, html.substring(same[0], html.length - same[1]), held, same[0], same[1], givenId];
    },
  };
  document.addEventListener('keydown', function (e) {
    keys++;
    beforeMovingKey(e);
  }, true);
  document.addEventListener('mousedown', beforeClick, true);
  document.addEventListener('beforeinput', markEdited, true);
  document.addEventListener('input', function () {
    markEdited();
    report();
  }, true);
  document.addEventListener('selectionchange', followSelection);
  document.addEventListener('compositionstart', function () {
    composing = true;
  }, true);
  document.addEventListener('compositionend', function () {
    composing = false;
    followSelection();
  }, true);
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.editor;
    bridge.pageReady();
  });
})();
)";
// Reads the QWebChannel client library that Qt ships as a resource. The editor script is appended
// to it, because the script's last step needs the QWebChannel constructor.
QString webChannelScript()
{
    // This is the resource path under which Qt's web channel module provides its client script.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // Without this library the editor could never reach its bridge object, so the process stops at
    // once rather than showing a page that never becomes ready.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The web channel script is missing from the Qt installation");
    // The library is read as UTF-8 and returned whole. It is read only once, because sharedProfile
    // builds its script a single time.
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// Turns text into a double-quoted JavaScript string literal, with quotes, backslashes and control
// characters escaped, by serializing a one-element JSON array and dropping the brackets. Example:
// the text He said "hi" becomes the array ["He said \"hi\""] and then the literal "He said
// \"hi\"", ready to be placed in script text for runEditorScript.
QString jsString(const QString &text)
{
    // The compact form keeps the array as exactly the quoted literal plus one bracket at each end,
    // with no whitespace to cut away.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[...]" without the brackets
    return QString::fromUtf8(json.constData() + 1, json.size() - 2);
}

// Returns the one profile that every EditorPage is built on. It keeps its HTTP cache in memory and
// its cookies for the session only, and cancels every download. It also carries the editor script,
// so a page gets the editor simply by being created on it.
QWebEngineProfile *EditorPage::sharedProfile()
{
    // A function-local static builds the profile on the first call only. It is parented to the
    // application object, so an application object must exist by then, and the profile lives until
    // that object goes; pages made on it should be destroyed before it.
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(QCoreApplication::instance());  // off the record
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Any file that a page or one of its frames tries to download is cancelled as soon as it
        // is requested. The profile itself is the connection's context, so the connection lasts as
        // long as the profile.
        QObject::connect(p, &QWebEngineProfile::downloadRequested, p,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });

        // One script on the profile puts the editor into every page made on it. Inside it, a
        // document with more than 500 top-level nodes, or with several nodes and more than 65536
        // characters of text, is split into three plain blocks under the body (or under the one
        // wrapping division that holds it all). Only the middle block is editable, and it follows
        // the caret, reaching about 16384 characters on each side, with each node counting 16
        // extra. When the parts' text, put back together, differs from what the page read, the
        // split is undone.
        QWebEngineScript script;
        script.setName(QStringLiteral("quillora-editor"));
        // The isolated world keeps window.quilloraEditor and the bridge apart from the document's
        // own world. runEditorScript must call into this same world, or it would not find
        // quilloraEditor.
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        // At DocumentReady the shell's body already exists, which the script needs at once for its
        // mutation observer on document.body.
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        // Embedded frames, such as players, never get the editor script or the bridge; only the
        // shell document does.
        script.setRunsOnSubFrames(false);
        // The channel library comes first, because the editor script ends by making a QWebChannel
        // on qt.webChannelTransport, taking the bridge object 'editor' and calling its pageReady.
        // After each input, inserted markup or command, the script calls
        // documentEdited(generation, keys). Its load(gen, html, enabled) replaces the body, keeps
        // the text as the page serialized it along with whether that equals the text sent, splits
        // a long document, and forgets any earlier take.
        script.setSourceCode(webChannelScript() + QString::fromUtf8(editorScript));
        // The script's take(held) returns only what changed against a base. The base is the text
        // the last take handed out when held is that take's number, or the loaded text when held
        // is 0 and the page kept it as sent; otherwise take sends the whole text with base -1.
        // Example: base abcXdef and current abcYYdef share 3 code units at each end, so take
        // returns [generation, keys, 2, YY, held, 3, 3, n], and base's first 3, then YY, then
        // base's last 3 make text number n.
        p->scripts()->insert(script);
        return p;
    }();
    return profile;
}

// Every page is made on the shared profile, so the editor script is in place before loadShell
// runs; the settings below apply to this page alone.
EditorPage::EditorPage(QObject *parent) : QWebEnginePage(sharedProfile(), parent)
{
    QWebEngineSettings *s = settings();
    // The document's own scripts never run; the editor's isolated world is
    // not affected by this switch.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // Opening windows, reading the clipboard and pasting by script are refused, and createWindow
    // below returns no page either.
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    // The page gets no web storage, and local content gets no access to file URLs.
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // Embed and object elements get neither a plugin nor the built-in PDF viewer.
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // A failed load in a frame shows no error page of the browser's own.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The page sends no link-auditing pings and allows no full screen, no screen capture and no
    // WebGL.
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    // Dropping a file or a link onto the editor never starts a navigation.
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Loading the shell does not take the keyboard focus.
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Host names in the document are not looked up ahead of time.
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    // The editor's text size (10 points) is the page's default size, not a
    // rule of its style sheet: the browser writes a size its editing finds
    // in the style sheet into the document (as a span around a merged
    // paragraph), where the default size is nothing to keep.
    s->setFontSize(QWebEngineSettings::DefaultFontSize, 13);
}

// Loads the shell document that the editor script attaches to. The flag is raised first because
// the main-frame navigation request this setHtml makes must find it set; that request is the only
// main-frame navigation acceptNavigationRequest lets through.
void EditorPage::loadShell()
{
    m_shellPending = true;
    // The fixed shell text goes in with about:blank as its address, so the document belongs to no
    // site of its own.
    setHtml(QString::fromUtf8(shellHtml), QUrl(QStringLiteral("about:blank")));
}

// Runs a script in the editor's isolated world, where window.quilloraEditor is defined, and reads
// no result back. Text placed into such a call can be quoted with jsString. The script drops an
// insert whose generation number is not that of the last load, so markup meant for a replaced
// document never lands in the new one.
void EditorPage::runEditorScript(const QString &script)
{
    // Other entry points exist besides insert and take. keys() returns [generation, keydown events
    // the document saw, whether focus sits in an embedded frame]. command(name, value) runs
    // document.execCommand and reports an edit. selectAll first widens a long document's editable
    // block to all of it. setEnabled switches contentEditable on the editable block, and html
    // returns the current text.
    runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

// Decides every navigation of the page. The main frame is let through for one request after each
// loadShell; a frame inside the document is judged by its address alone, whatever the navigation
// type.
bool EditorPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame) {
        // The shell itself, once; after that the main frame stays where it is
        // (links, forms, refreshes, drops and reloads are refused).
        const bool shell = m_shellPending;
        // The flag is cleared before returning, so any later main-frame request is refused.
        // Example: after loadShell, the shell's request returns true, and a link clicked in the
        // document afterwards returns false.
        m_shellPending = false;
        return shell;
    }
    // Frames of the document (embedded players and the like) may show web
    // pages; other schemes (javascript:, data:, file:) are refused.
    const QString scheme = url.scheme();
    // Example: an iframe with an https address is shown, while one with a data:, file: or
    // javascript: address is refused. about:blank, the empty frame, is also allowed.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || url == QUrl(QStringLiteral("about:blank"));
}

// No popup or new window is ever made, because a request for one gets no page back.
QWebEnginePage *EditorPage::createWindow(WebWindowType)
{
    return nullptr;
}

// Replacing the base handler keeps anything written to the page's console out of the application's
// log.
void EditorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
    // The console is no channel: messages are neither shown nor acted on.
}

}  // namespace HtmlEditor
