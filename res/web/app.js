'use strict';
// The list lives in this browser's own storage; the relay only ever sees one order or one status
// question at a time, with the same form and limits as the desktop window's.
(() => {
  const kStoreKey = 'ambrel.computers';
  const kWaitSeconds = 120;
  const kWaitAskEveryMs = 5000;
  const kStatusEveryMs = 10000;

  // English only when the browser puts it before any Chinese: the page is Chinese first, and a
  // reader who lists both is served the one they rank higher.
  const language = (() => {
    for (const tag of navigator.languages || [navigator.language || '']) {
      const lower = tag.toLowerCase();
      if (lower.startsWith('zh')) return 'zh';
      if (lower.startsWith('en')) return 'en';
    }
    return 'zh';
  })();
  const table = PAGE_TEXTS[language];
  const text = (id, ...args) =>
    table[id].replace(/%(\d)/g, (m, n) => String(args[Number(n) - 1]));

  const $ = (id) => document.getElementById(id);
  const list = $('computers');
  const message = $('message');

  if (language === 'en') {
    document.documentElement.lang = 'en';
    document.title = text('PAGE_TITLE');
    for (const element of document.querySelectorAll('[data-text]'))
      element.textContent = text(element.dataset.text);
  }

  // The list's MAC forms: 00-11-.., 00:11:.., 0011.2233.4455, 001122334455; null for others.
  const readMac = (mac) => {
    const plain = /^([0-9a-f]{2})([-:]?)([0-9a-f]{2})\2([0-9a-f]{2})\2([0-9a-f]{2})\2([0-9a-f]{2})\2([0-9a-f]{2})$/i.exec(mac);
    const dotted = /^([0-9a-f]{2})([0-9a-f]{2})\.([0-9a-f]{2})([0-9a-f]{2})\.([0-9a-f]{2})([0-9a-f]{2})$/i.exec(mac);
    const bytes = plain ? [plain[1], ...plain.slice(3, 8)] : dotted ? dotted.slice(1, 7) : null;
    return bytes && bytes.join('-').toUpperCase();
  };
  // Lengths as the list counts them, in bytes of GB18030: ASCII 1, most others 2.
  const gbBytes = (value) => [...value].reduce((n, c) => n + (c.codePointAt(0) < 0x80 ? 1 : c.codePointAt(0) < 0x10000 ? 2 : 4), 0);
  const snReadable = (sn) => gbBytes(sn) === 6;

  const load = () => {
    try {
      const stored = JSON.parse(localStorage.getItem(kStoreKey) || '[]');
      return Array.isArray(stored) ? stored.filter((c) => c && typeof c.name === 'string' &&
        typeof c.mac === 'string' && typeof c.sn === 'string') : [];
    } catch (e) {
      return [];
    }
  };
  let computers = load();
  const save = () => localStorage.setItem(kStoreKey, JSON.stringify(computers));

  const say = (words, bad) => {
    message.textContent = words;
    message.classList.toggle('bad', !!bad);
    message.hidden = false;
  };

  // Each row's status line, by name; rows are made anew at each change of the list.
  const rows = new Map();
  // The names whose computer is being waited for after a press: the wait outlives a new row.
  const waits = new Set();

  const post = async (path, computer) => {
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ sn: computer.sn, mac: computer.mac }).toString(),
      cache: 'no-store',
    });
    return { status: response.status, body: (await response.text()).replace(/[\r\n]/g, '') };
  };

  const setStatus = (row, words, kind) => {
    row.status.textContent = words;
    row.status.className = 'status ' + (kind || '');
  };

  const askStatus = async (computer) => {
    const row = rows.get(computer.name);
    if (!row || waits.has(computer.name) || !row.readable) return;
    try {
      const answer = await post('pc/status', computer);
      if (waits.has(computer.name)) return;
      if (answer.status === 200 && answer.body === 'ONLINE') setStatus(row, text('IDS_STATUS_ONLINE'), 'online');
      else if (answer.status === 200 && answer.body === 'OFFLINE') setStatus(row, text('IDS_STATUS_OFFLINE'), 'offline');
      else if (answer.status === 200) setStatus(row, text('IDS_STATUS_UNKNOWN'));
    } catch (e) {
      if (!waits.has(computer.name)) setStatus(row, text('IDS_STATUS_NO_ANSWER'), 'warn');
    }
  };

  // After an accepted order: the seconds count up, the service is asked every five, and the wait
  // ends once the box sees the computer or after two minutes.
  const waitUntilOn = (computer) => {
    if (waits.has(computer.name)) return;
    const started = Date.now();
    waits.add(computer.name);
    let lastAsk = started;
    const seconds = () => Math.floor((Date.now() - started) / 1000);
    const end = (words, kind) => {
      waits.delete(computer.name);
      const row = rows.get(computer.name);
      if (row) setStatus(row, words, kind);
    };
    const tick = async () => {
      // Deleted meanwhile: nothing left to wait for.
      if (!computers.includes(computer)) return waits.delete(computer.name);
      const elapsed = seconds();
      if (elapsed >= kWaitSeconds) return end(text('IDS_STATUS_WAIT_TIMED_OUT', kWaitSeconds), 'warn');
      const row = rows.get(computer.name);
      if (row) setStatus(row, text('IDS_STATUS_WAITING', elapsed));
      if (Date.now() - lastAsk >= kWaitAskEveryMs) {
        lastAsk = Date.now();
        try {
          const answer = await post('pc/status', computer);
          if (answer.status === 200 && answer.body === 'ONLINE') return end(text('IDS_STATUS_AWAKE', seconds()), 'online');
        } catch (e) {
          // Asked again at the next turn; the count goes on.
        }
      }
      setTimeout(tick, 1000 - ((Date.now() - started) % 1000));
    };
    tick();
  };

  const wake = async (computer, button) => {
    button.disabled = true;
    try {
      const answer = await post('pc/do_zelWakeup', computer);
      if (answer.status === 429) say(text('PAGE_TOO_MANY'), true);
      else if (answer.status !== 200) say(text('IDS_STATUS_NO_ANSWER'), true);
      else if (answer.body === 'SUCCESS') {
        say(text('IDS_WAKE_SENT'));
        waitUntilOn(computer);
      } else if (answer.body === 'ERROR') say(text('IDS_WAKE_FAILED'), true);
      else say(text('IDS_STATUS_OTHER_ANSWER'), true);
    } catch (e) {
      say(text('IDS_STATUS_NO_ANSWER'), true);
    } finally {
      button.disabled = false;
    }
  };

  const element = (tag, className, words) => {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (words !== undefined) made.textContent = words;
    return made;
  };

  const render = () => {
    list.replaceChildren();
    rows.clear();
    $('empty').hidden = computers.length > 0;
    for (const computer of computers) {
      const item = element('li');
      const readable = readMac(computer.mac) !== null && snReadable(computer.sn);
      const row = { status: element('span', 'status'), readable };
      rows.set(computer.name, row);
      const button = element('button', 'wake', text('TXT_MAIN_POWER_ON'));
      button.type = 'button';
      button.addEventListener('click', () => wake(computer, button));
      const remove = element('button', 'delete', text('TXT_LIST_DELETE'));
      remove.type = 'button';
      remove.addEventListener('click', () => {
        if (!confirm(text('PAGE_CONFIRM_DELETE', computer.name))) return;
        computers = computers.filter((c) => c !== computer);
        save();
        render();
      });
      if (!computer.sn) {
        button.disabled = true;
        setStatus(row, text('PAGE_NO_SN'), 'warn');
      } else if (!readable) {
        button.disabled = true;
        setStatus(row, '⚠ ' + text('IDS_STATUS_UNKNOWN'), 'warn');
      } else {
        setStatus(row, text('IDS_STATUS_UNKNOWN'));
      }
      item.append(element('span', 'name', computer.name), button,
        element('span', 'mac', computer.mac), row.status, remove);
      list.append(item);
    }
  };

  // Asked one after the other, and only while the page is seen: a phone in a pocket asks nothing.
  const refreshStatuses = async () => {
    if (document.visibilityState === 'visible') {
      for (const computer of computers) await askStatus(computer);
    }
    setTimeout(refreshStatuses, kStatusEveryMs);
  };

  // The window's rules, in the order its entry dialog tests them.
  $('add').addEventListener('submit', (event) => {
    event.preventDefault();
    const name = $('name').value.trim();
    const macText = $('mac').value.trim();
    const sn = $('sn').value.trim().toUpperCase();
    const fault = (id, field) => {
      say(text(id), true);
      $(field).focus();
    };
    if (computers.some((c) => c.name === name)) return fault('IDS_DUPLICATE_NAME', 'name');
    if (name.includes(',')) return fault('IDS_NAME_HAS_COMMA', 'name');
    const mac = readMac(macText);
    if (!mac) return fault('IDS_BAD_MAC', 'mac');
    if (!snReadable(sn)) return fault('IDS_BAD_SN', 'sn');
    if (sn.includes(',')) return fault('IDS_SN_HAS_COMMA', 'sn');
    computers.push({ name, mac, sn });
    save();
    render();
    message.hidden = true;
    event.target.reset();
    askStatus(computers[computers.length - 1]);
  });

  const escapeXml = (value) => value.replace(/[&<>"']/g, (c) =>
    ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);

  $('export').addEventListener('click', () => {
    const lines = computers.map((c) =>
      `    <computer name="${escapeXml(c.name)}" mac="${escapeXml(c.mac)}" sn="${escapeXml(c.sn)}"/>`);
    const xml = ['<?xml version="1.0" encoding="UTF-8"?>', '<computers>', ...lines, '</computers>', ''].join('\n');
    const link = element('a');
    link.href = URL.createObjectURL(new Blob([xml], { type: 'application/xml' }));
    link.download = 'computers.xml';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });

  // The file's own encoding: a byte-order mark, else the declaration's, else UTF-8.
  const decode = (bytes) => {
    if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
    if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
    const head = new TextDecoder('latin1').decode(bytes.slice(0, 200));
    const declared = /^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._-]+)["']/.exec(head);
    try {
      return new TextDecoder(declared ? declared[1] : 'utf-8').decode(bytes);
    } catch (e) {
      return new TextDecoder('utf-8').decode(bytes);
    }
  };

  // As the window imports: computers/computer with all three attributes, a name not listed yet,
  // a MAC and no comma; a readable MAC in the list's form, anything else kept as it is.
  const importText = (xml) => {
    const doc = new DOMParser().parseFromString(xml, 'application/xml');
    const root = doc.documentElement;
    if (doc.getElementsByTagName('parsererror').length || /<!ENTITY/i.test(xml) ||
        root.localName !== 'computers') return [0, 0];
    let added = 0;
    let unreadable = 0;
    for (const node of root.children) {
      if (node.localName !== 'computer' || !['name', 'mac', 'sn'].every((a) => node.hasAttribute(a))) continue;
      const [name, macText, sn] = ['name', 'mac', 'sn'].map((a) => node.getAttribute(a));
      if (!name || !macText || [name, macText, sn].some((v) => v.includes(','))) continue;
      if (computers.some((c) => c.name === name)) continue;
      const mac = readMac(macText) || macText;
      if (!readMac(macText) || (sn && !snReadable(sn))) unreadable++;
      computers.push({ name, mac, sn });
      added++;
    }
    return [added, unreadable];
  };

  $('import').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    if (!file) return;
    const [added, unreadable] = importText(decode(new Uint8Array(await file.arrayBuffer())));
    event.target.value = '';
    save();
    render();
    say(unreadable ? text('IDS_IMPORT_UNREADABLE', added, unreadable) : text('CLI_IMPORTED', added), unreadable > 0);
    for (const computer of computers) askStatus(computer);
  });

  render();
  refreshStatuses();
})();
