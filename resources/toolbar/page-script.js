// The toolbar extension's page script. It runs in every frame, in the
// extension's own script world; only the top frame answers and picks.
//
// Messages from the extension arrive as "quillmere-message" events on the
// document ({name, userInfo}); messages to it go to the "quillmere" handler.
//   "VisualStatus"  -> "VisualStatus" {status: 1 while picking, else 0}
//   "BlockVisually"    starts picking: a click toggles an element
//   "VisualCancel"     ends picking, sends nothing
//   "VisualDone"       ends picking, sends "VisualData" {data: [entry, ...]}
// An entry is nine strings: the page's host; the element's tag, selector,
// source and current source; the same four of its parent.
(() => {
    'use strict';

    if (window !== window.top) {
        return;
    }

    const MESSAGE_EVENT = 'quillmere-message';
    const OUTLINE_COLOR = 'rgba(220, 38, 38, 0.9)';
    const HOVER_COLOR = 'rgba(37, 99, 235, 0.9)';

    let picking = false;
    let picked = [];
    let hovered = null;
    let overlay = null; // {host, root}

    function post(name, userInfo) {
        const handler = window.webkit && window.webkit.messageHandlers &&
            window.webkit.messageHandlers.quillmere;
        if (handler) {
            handler.postMessage({name, userInfo});
        }
    }

    // ---- selectors -------------------------------------------------------

    function hasUniqueId(element) {
        return element.id !== '' &&
            document.querySelectorAll('#' + CSS.escape(element.id)).length === 1;
    }

    function typeStep(element) {
        let index = 1;
        for (let sibling = element.previousElementSibling; sibling;
             sibling = sibling.previousElementSibling) {
            if (sibling.localName === element.localName) {
                index += 1;
            }
        }
        return CSS.escape(element.localName) + ':nth-of-type(' + index + ')';
    }

    // "#id" for an id the document holds once, else type steps from the
    // nearest such ancestor or from html; empty when the selector would not
    // name exactly this element.
    function selectorOf(element) {
        const steps = [];
        for (let node = element; node; node = node.parentElement) {
            if (hasUniqueId(node)) {
                steps.unshift('#' + CSS.escape(node.id));
                break;
            }
            if (node === document.documentElement) {
                steps.unshift('html');
                break;
            }
            steps.unshift(typeStep(node));
        }
        const selector = steps.join(' > ');
        try {
            const matches = document.querySelectorAll(selector);
            return matches.length === 1 && matches[0] === element ? selector : '';
        } catch (error) {
            return '';
        }
    }

    // ---- entries ---------------------------------------------------------

    function absolute(address) {
        if (!address) {
            return '';
        }
        try {
            return new URL(address, document.baseURI).href;
        } catch (error) {
            return '';
        }
    }

    // The element's src, else the href of a link, as an absolute address.
    function sourceOf(element) {
        if (element.hasAttribute('src')) {
            return absolute(element.getAttribute('src'));
        }
        if (element.localName === 'a' && element.hasAttribute('href')) {
            return absolute(element.getAttribute('href'));
        }
        return '';
    }

    function currentSourceOf(element) {
        return typeof element.currentSrc === 'string' ? element.currentSrc : '';
    }

    function describe(element) {
        if (!element) {
            return ['', '', '', ''];
        }
        return [element.localName, selectorOf(element), sourceOf(element),
            currentSourceOf(element)];
    }

    function entryOf(element) {
        return [location.hostname, ...describe(element), ...describe(element.parentElement)];
    }

    // ---- outlines --------------------------------------------------------

    function makeOverlay() {
        const host = document.createElement('div');
        host.style.cssText = 'all: initial; position: fixed; inset: 0; pointer-events: none;' +
            ' z-index: 2147483647;';
        const root = host.attachShadow({mode: 'closed'});
        (document.documentElement || document).appendChild(host);
        return {host, root};
    }

    function box(rect, color) {
        const outline = document.createElement('div');
        outline.style.cssText = 'position: fixed; box-sizing: border-box; pointer-events: none;' +
            ' border: 2px solid ' + color + '; left: ' + rect.left + 'px; top: ' + rect.top +
            'px; width: ' + rect.width + 'px; height: ' + rect.height + 'px;';
        return outline;
    }

    function redraw() {
        if (!overlay) {
            return;
        }
        const outlines = picked.map(element => box(element.getBoundingClientRect(), OUTLINE_COLOR));
        if (hovered && !picked.includes(hovered)) {
            outlines.push(box(hovered.getBoundingClientRect(), HOVER_COLOR));
        }
        overlay.root.replaceChildren(...outlines);
    }

    // ---- picking ---------------------------------------------------------

    function pickable(target) {
        return target instanceof Element && (!overlay || target !== overlay.host) &&
            target !== document.documentElement && target !== document.body;
    }

    function swallow(event) {
        event.preventDefault();
        event.stopImmediatePropagation();
    }

    function onClick(event) {
        swallow(event);
        const target = event.target;
        if (!pickable(target)) {
            return;
        }
        const index = picked.indexOf(target);
        if (index >= 0) {
            picked.splice(index, 1);
        } else {
            picked.push(target);
        }
        redraw();
    }

    function onMove(event) {
        hovered = pickable(event.target) ? event.target : null;
        redraw();
    }

    const listeners = [
        ['click', onClick], ['auxclick', swallow], ['mousedown', swallow], ['mouseup', swallow],
        ['pointerdown', swallow], ['pointerup', swallow], ['mousemove', onMove],
        ['scroll', redraw], ['resize', redraw],
    ];

    function start() {
        if (picking) {
            return;
        }
        picking = true;
        picked = [];
        hovered = null;
        overlay = makeOverlay();
        for (const [type, listener] of listeners) {
            window.addEventListener(type, listener, true);
        }
    }

    // The picked elements; picking ends.
    function stop() {
        const result = picked;
        picking = false;
        picked = [];
        hovered = null;
        for (const [type, listener] of listeners) {
            window.removeEventListener(type, listener, true);
        }
        if (overlay) {
            overlay.host.remove();
            overlay = null;
        }
        return result;
    }

    // ---- messages --------------------------------------------------------

    document.addEventListener(MESSAGE_EVENT, event => {
        const detail = event.detail || {};
        switch (detail.name) {
        case 'VisualStatus':
            post('VisualStatus', {status: picking ? 1 : 0});
            break;
        case 'BlockVisually':
            start();
            break;
        case 'VisualCancel':
            stop();
            break;
        case 'VisualDone':
            post('VisualData', {data: stop().map(entryOf)});
            break;
        default:
            break;
        }
    });
})();
