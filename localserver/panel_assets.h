/*
 * Holds the researchers' panel as three texts that ServePanel sends as they stand: the page, its
 * style and its script. The page's form holds a diagnosis and two symptom-onset dates. On load,
 * and on each submit, the script sends the form to api/resumo as a query string and receives JSON
 * tables. For each table it draws a bar chart and an HTML table, and adds a CSV download button.
 * Counts that arrive as null are shown as "<5". The page refers to its assets by relative name, so
 * it works only when it is served at /painel/.
 */
#pragma once

// The panel's page, script and style. Every text the person sees is here.

inline constexpr const char* kPanelHtml = R"html(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Painel do registro KLV COVID-19</title>
<link rel="stylesheet" href="painel.css">
<script src="chart.js" defer></script>
<script src="painel.js" defer></script>
</head>
<body>
<header>
<h1>Painel do registro KLV COVID-19</h1>
<p>Somente contagens. Contagens de 1 a 4 aparecem como "&lt;5"; quando uma só estaria oculta numa tabela, a menor das outras também é ocultada, para que nenhuma possa ser calculada a partir do total.</p>
</header>
<form id="filtro">
<label>Diagnóstico
<select name="diagnostico">
<option value="">Todos</option>
<option value="em">Esclerose Múltipla (EM)</option>
<option value="nmo">Neuromielite óptica (NMO)</option>
<option value="outro">Outro</option>
</select></label>
<label>Início dos sintomas de <input type="date" name="de"></label>
<label>até <input type="date" name="ate"></label>
<button type="submit">Aplicar</button>
</form>
<p id="estado" role="status">Carregando…</p>
<main id="tabelas"></main>
</body>
</html>
)html";

// #tabela-desfechos matches the section id that the script builds as 'tabela-' + id. That lets the
// outcomes table span the whole grid, with a taller chart and no height limit on its table.
inline constexpr const char* kPanelCss = R"css(body { font-family: "DejaVu Sans", sans-serif; margin: 1.5em; color: #1b1b1b; background: #fafafa; }
h1 { font-size: 1.5em; margin: 0 0 .3em; }
header p { margin: 0 0 1em; max-width: 60em; color: #444; }
form { display: flex; gap: 1.2em; align-items: end; flex-wrap: wrap; margin-bottom: 1em; }
label { display: flex; flex-direction: column; font-size: .9em; gap: .2em; }
#estado { font-style: italic; color: #444; }
#estado.erro { color: #a00000; font-style: normal; font-weight: bold; }
main { display: grid; grid-template-columns: repeat(auto-fit, minmax(34em, 1fr)); gap: 1.5em; }
section { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 1em; }
section h2 { font-size: 1.1em; margin: 0 0 .5em; }
.grafico { position: relative; height: 260px; }
#tabela-desfechos { grid-column: 1 / -1; }
#tabela-desfechos .grafico { height: 340px; }
#tabela-desfechos .tabela { max-height: none; }
.tabela { max-height: 20em; overflow: auto; margin-top: .8em; }
table { border-collapse: collapse; width: 100%; font-size: .85em; }
th, td { border-bottom: 1px solid #eee; padding: .2em .5em; text-align: right; }
th:first-child, td:first-child { text-align: left; }
tfoot td { font-weight: bold; }
button { padding: .3em .9em; }
section button { margin-top: .6em; }
)css";

// A CSV cell that starts with = + - @ tab or CR gets an apostrophe in front, so a spreadsheet will
// not run it as a formula. The file uses semicolons, decimal commas, a BOM and CRLF line ends, and
// the outcomes table has no total row. For the 'desfechos' table, the chart plots the percentage
// of each outcome column except the first. Any other table plots the first column's counts.
// marcarDesenho records painted pixels in data attributes. carregar gives up after 60 s through
// AbortController and always clears its timer. If the chart library failed to load, no request is
// made at all.
inline constexpr const char* kPanelJs = R"js('use strict';

const OCULTO = '<5';
const CORES = ['#1f77b4', '#2ca02c', '#ff7f0e', '#d62728', '#9467bd'];

function numero(v) { return v === null ? OCULTO : v.toLocaleString('pt-BR'); }
function percentual(p) { return p === null ? '—' : p.toLocaleString('pt-BR', { minimumFractionDigits: 1, maximumFractionDigits: 1 }) + '%'; }

// A cell a spreadsheet would run as a formula gets a leading apostrophe.
function celulaCsv(texto) {
  let t = String(texto);
  if (/^[=+\-@\t\r]/.test(t)) t = "'" + t;
  return /[";\n\r]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
}

function csvDe(tabela) {
  const cab = [tabela.rotulo];
  tabela.colunas.forEach(c => { cab.push(c); cab.push(c + ' (%)'); });
  const linhas = [cab];
  tabela.linhas.forEach(l => {
    const r = [l.rotulo];
    l.valores.forEach((v, i) => { r.push(v === null ? OCULTO : String(v)); r.push(l.percentuais[i] === null ? '' : String(l.percentuais[i]).replace('.', ',')); });
    linhas.push(r);
  });
  if (tabela.total !== undefined && tabela.id !== 'desfechos') linhas.push(['Total', tabela.total === null ? OCULTO : String(tabela.total)]);
  return '\ufeff' + linhas.map(r => r.map(celulaCsv).join(';')).join('\r\n') + '\r\n';
}

function baixar(tabela) {
  const blob = new Blob([csvDe(tabela)], { type: 'text/csv;charset=utf-8' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = 'painel-' + tabela.id + '.csv';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function celula(tag, texto) { const c = document.createElement(tag); c.textContent = texto; return c; }

function tabelaHtml(tabela) {
  const t = document.createElement('table');
  const cab = t.createTHead().insertRow();
  cab.appendChild(celula('th', tabela.rotulo));
  tabela.colunas.forEach(c => { cab.appendChild(celula('th', c)); cab.appendChild(celula('th', '%')); });
  const corpo = t.createTBody();
  tabela.linhas.forEach(l => {
    const r = corpo.insertRow();
    r.appendChild(celula('td', l.rotulo));
    l.valores.forEach((v, i) => {
      const c = celula('td', numero(v));
      c.className = 'contagem';
      r.appendChild(c);
      r.appendChild(celula('td', percentual(l.percentuais[i])));
    });
  });
  if (tabela.id !== 'desfechos') {
    const r = t.createTFoot().insertRow();
    r.appendChild(celula('td', 'Total'));
    const c = celula('td', numero(tabela.total));
    c.className = 'contagem total';
    r.appendChild(c);
    r.appendChild(celula('td', tabela.total === null ? '—' : '100,0%'));
  }
  return t;
}

// Marks a chart drawn once its canvas holds painted pixels, and counts those in
// the bars' own colours (none where every count is hidden).
function marcarDesenho(canvas) {
  const ctx = canvas.getContext('2d');
  const img = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  const cores = CORES.map(c => [1, 3, 5].map(i => parseInt(c.substr(i, 2), 16)));
  let pintados = 0, barras = 0;
  for (let i = 0; i < img.length; i += 4) {
    if (img[i + 3] === 0) continue;
    pintados++;
    if (img[i + 3] === 255 && cores.some(c => c[0] === img[i] && c[1] === img[i + 1] && c[2] === img[i + 2])) barras++;
  }
  canvas.dataset.pixels = String(pintados);
  canvas.dataset.barras = String(barras);
  canvas.dataset.desenhado = pintados > 0 ? 'sim' : 'nao';
}

const graficos = [];

function grafico(canvas, tabela) {
  const rotulos = tabela.linhas.map(l => l.rotulo);
  let conjuntos, eixo;
  if (tabela.id === 'desfechos') {
    // Shares of each outcome among the drug's cases: drugs of very different sizes side by side.
    conjuntos = tabela.colunas.slice(1).map((c, i) => ({ label: c + ' (%)', data: tabela.linhas.map(l => l.percentuais[i + 1]), backgroundColor: CORES[i] }));
    eixo = '% dos casos';
  } else {
    conjuntos = [{ label: tabela.colunas[0], data: tabela.linhas.map(l => l.valores[0]), backgroundColor: CORES[0] }];
    eixo = 'Casos';
  }
  const g = new Chart(canvas.getContext('2d'), {
    type: 'bar',
    data: { labels: rotulos, datasets: conjuntos },
    options: {
      animation: false, responsive: true, maintainAspectRatio: false,
      plugins: { legend: { display: conjuntos.length > 1 } },
      scales: { y: { beginAtZero: true, title: { display: true, text: eixo } } }
    }
  });
  graficos.push(g);
  marcarDesenho(canvas);
}

function mostrar(resumo) {
  graficos.splice(0).forEach(g => g.destroy());
  const main = document.getElementById('tabelas');
  main.replaceChildren();
  resumo.tabelas.forEach(tabela => {
    const s = document.createElement('section');
    s.id = 'tabela-' + tabela.id;
    s.appendChild(celula('h2', tabela.titulo));
    const caixa = document.createElement('div');
    caixa.className = 'grafico';
    const canvas = document.createElement('canvas');
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', 'Gráfico: ' + tabela.titulo);
    caixa.appendChild(canvas);
    s.appendChild(caixa);
    const envoltorio = document.createElement('div');
    envoltorio.className = 'tabela';
    envoltorio.appendChild(tabelaHtml(tabela));
    s.appendChild(envoltorio);
    const b = celula('button', 'Baixar CSV');
    b.type = 'button';
    b.addEventListener('click', () => baixar(tabela));
    s.appendChild(b);
    main.appendChild(s);
    grafico(canvas, tabela);
  });
}

async function carregar() {
  const estado = document.getElementById('estado');
  estado.className = '';
  estado.textContent = 'Carregando…';
  const dados = new URLSearchParams(new FormData(document.getElementById('filtro')));
  const controle = new AbortController();
  const prazo = setTimeout(() => controle.abort(), 60000);
  try {
    const r = await fetch('api/resumo?' + dados.toString(), { cache: 'no-store', credentials: 'same-origin', signal: controle.signal });
    if (r.status === 401 || r.status === 403) throw new Error('Este acesso não pode ver o painel (código ' + r.status + ').');
    if (r.status === 400) throw new Error('Filtro inválido: confira as datas.');
    if (!r.ok) throw new Error('O servidor não respondeu como esperado (código ' + r.status + ').');
    mostrar(await r.json());
    estado.textContent = 'Atualizado em ' + new Date().toLocaleString('pt-BR') + '.';
    document.body.dataset.carregado = 'sim';
  } catch (e) {
    estado.className = 'erro';
    estado.textContent = e.name === 'AbortError' ? 'O servidor não respondeu em 60 segundos. Tente de novo.' : e.message;
    document.body.dataset.carregado = 'erro';
  } finally {
    clearTimeout(prazo);
  }
}

document.getElementById('filtro').addEventListener('submit', ev => { ev.preventDefault(); carregar(); });
if (typeof Chart === 'undefined') {
  const estado = document.getElementById('estado');
  estado.className = 'erro';
  estado.textContent = 'A biblioteca de gráficos não foi carregada.';
  document.body.dataset.carregado = 'erro';
} else {
  carregar();
}
)js";
