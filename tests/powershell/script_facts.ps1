# Reads every script of a request with PowerShell's own parser and reports
# what the tree holds, then runs the runnable scripts against stand-ins for
# the Windows-only cmdlets. One PowerShell process serves the whole suite.
# The judging is done by the C++ test that wrote the request: this side only
# reports facts.
#
#   pwsh -NoProfile -NonInteractive -File script_facts.ps1 REQUEST.json ANSWER.json
#
# Request: { "scripts": [text, ...],
#            "runs": [ { "script": index, "machine": {...}, "culture": name }, ... ] }
# Answer:  { "scripts": [ facts, ... ], "runs": [ { "output": [lines], "errors": [texts] }, ... ] }

param([Parameter(Mandatory)][string]$RequestPath, [Parameter(Mandatory)][string]$AnswerPath)

Set-StrictMode -Version 3.0
$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'stand_ins.ps1')

$Language = 'System.Management.Automation.Language'

# What tells one tree from another besides its string values: the node's
# kind, its depth and the attribute that decides what it does.
function Get-NodeShape([System.Management.Automation.Language.Ast]$Node) {
    $depth = 0
    for ($p = $Node.Parent; $null -ne $p; $p = $p.Parent) { $depth++ }
    $kind = $Node.GetType().Name
    $detail = switch ($Node) {
        { $_ -is [System.Management.Automation.Language.StringConstantExpressionAst] } { $_.StringConstantType; break }
        { $_ -is [System.Management.Automation.Language.ExpandableStringExpressionAst] } { "$($_.StringConstantType)/$($_.NestedExpressions.Count)"; break }
        { $_ -is [System.Management.Automation.Language.CommandAst] } { $_.InvocationOperator; break }
        { $_ -is [System.Management.Automation.Language.CommandParameterAst] } { $_.ParameterName; break }
        { $_ -is [System.Management.Automation.Language.VariableExpressionAst] } { $_.VariablePath.UserPath; break }
        { $_ -is [System.Management.Automation.Language.BinaryExpressionAst] } { $_.Operator; break }
        { $_ -is [System.Management.Automation.Language.UnaryExpressionAst] } { $_.TokenKind; break }
        { $_ -is [System.Management.Automation.Language.AssignmentStatementAst] } { $_.Operator; break }
        { $_ -is [System.Management.Automation.Language.MemberExpressionAst] } { "static=$($_.Static)"; break }
        { $_ -is [System.Management.Automation.Language.TypeExpressionAst] } { $_.TypeName.FullName; break }
        { $_ -is [System.Management.Automation.Language.TypeConstraintAst] } { $_.TypeName.FullName; break }
        { $_ -is [System.Management.Automation.Language.ConvertExpressionAst] } { $_.Type.TypeName.FullName; break }
        { $_ -is [System.Management.Automation.Language.ConstantExpressionAst] } { "$($_.Value)"; break }
        { $_ -is [System.Management.Automation.Language.NamedBlockAst] } { $_.BlockKind; break }
        default { '' }
    }
    "${depth}:${kind}:${detail}"
}

# A command's elements after its name: "-Name" for a parameter ("-Name:" when
# its argument is attached), "value" for anything else.
function Get-CommandFacts([System.Management.Automation.Language.CommandAst]$Command) {
    $elements = [System.Collections.Generic.List[string]]::new()
    foreach ($element in ($Command.CommandElements | Select-Object -Skip 1)) {
        if ($element -is [System.Management.Automation.Language.CommandParameterAst]) {
            $elements.Add('-' + $element.ParameterName + $(if ($element.Argument) { ':' } else { '' }))
        } else {
            $elements.Add('value')
        }
    }
    [ordered]@{ name = "$($Command.GetCommandName())"; elements = $elements.ToArray() }
}

# The texts of what runs first: the first two statements, or the kind of
# what comes before the statements (a using statement or a #requires line
# loads modules before any statement runs).
function Get-LeadingStatements([System.Management.Automation.Language.ScriptBlockAst]$Tree) {
    if ($Tree.UsingStatements.Count -gt 0) { return '(a using statement)' }
    if ($null -ne $Tree.ScriptRequirements) { return '(a #requires line)' }
    if ($Tree.ParamBlock -or $Tree.DynamicParamBlock -or $Tree.BeginBlock -or $Tree.ProcessBlock) { return '(a block before the statements)' }
    if ($null -eq $Tree.EndBlock) { return }
    $Tree.EndBlock.Statements | Select-Object -First 2 | ForEach-Object { $_.Extent.Text }
}

function Get-ScriptFacts([string]$Text) {
    $tokens = $null
    $errors = $null
    $tree = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$errors)
    $nodes = $tree.FindAll({ $true }, $true)
    $constants = foreach ($node in $nodes) {
        if ($node -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
            [ordered]@{ value = $node.Value; type = "$($node.StringConstantType)" }
        }
    }
    $replaceBlocks = @($nodes | Where-Object {
        $_ -is [System.Management.Automation.Language.BinaryExpressionAst] -and
        "$($_.Operator)" -match 'replace$' -and
        $_.Right -is [System.Management.Automation.Language.ArrayLiteralAst] -and
        @($_.Right.Elements | Where-Object { $_ -is [System.Management.Automation.Language.ScriptBlockExpressionAst] }).Count -gt 0
    }).Count
    [ordered]@{
        errors = @($errors | ForEach-Object { "$($_.ErrorId) at $($_.Extent.StartOffset): $($_.Message)" })
        shape = @($nodes | ForEach-Object { Get-NodeShape $_ })
        constants = @($constants)
        token_kinds = @($tokens | ForEach-Object { "$($_.Kind)" } | Sort-Object -Unique)
        expandable_strings = @($tokens | Where-Object { $_ -is [System.Management.Automation.Language.StringExpandableToken] } | ForEach-Object { $_.Text })
        commands = @($nodes | Where-Object { $_ -is [System.Management.Automation.Language.CommandAst] } | ForEach-Object { Get-CommandFacts $_ })
        replace_with_script_block = $replaceBlocks
        exits = @($nodes | Where-Object { $_ -is [System.Management.Automation.Language.ExitStatementAst] }).Count
        leading_statements = @(Get-LeadingStatements $tree)
    }
}

# Runs one script as powershell.exe -Command would, with the stand-ins in
# place of the cmdlets Linux lacks, and returns its output lines as the
# console would print them.
function Invoke-WithStandIns([string]$Text, $Machine, [string]$Culture, $Facts) {
    $unknown = @($Facts.commands | ForEach-Object { $_.name } | Where-Object { $_ -notin $StandInCommands -and $_ -notin $HarmlessCommands } | Sort-Object -Unique)
    if ($unknown.Count -gt 0) { return [ordered]@{ output = @(); errors = @("not run: no stand-in for $($unknown -join ', ')") } }
    if ($Facts.exits -gt 0) { return [ordered]@{ output = @(); errors = @('not run: the script ends its process') } }

    $script:Machine = $Machine
    $savedCulture = [System.Globalization.CultureInfo]::CurrentCulture
    # Every script sets the module path; the next run, and this one's end, need it back.
    $savedModulePath = $env:PSModulePath
    $errors = [System.Collections.Generic.List[string]]::new()
    $lines = [System.Collections.Generic.List[string]]::new()
    try {
        if ($Culture) { [System.Globalization.CultureInfo]::CurrentCulture = $Culture }
        $block = [scriptblock]::Create($Text)
        # As powershell.exe runs a script: no strict mode, errors do not stop it.
        $results = & { Set-StrictMode -Off; $ErrorActionPreference = 'Continue'; & $block } 2>&1
        foreach ($result in $results) {
            if ($result -is [System.Management.Automation.ErrorRecord]) { $errors.Add("$result"); continue }
            # The console prints each object's text; a string's own line breaks stay in it.
            foreach ($line in ("$result" -split "`r`n|`n|`r")) { $lines.Add($line) }
        }
    } catch {
        $errors.Add("$_")
    } finally {
        [System.Globalization.CultureInfo]::CurrentCulture = $savedCulture
        $env:PSModulePath = $savedModulePath
    }
    [ordered]@{ output = $lines.ToArray(); errors = $errors.ToArray() }
}

$request = Get-Content -LiteralPath $RequestPath -Raw -Encoding utf8 | ConvertFrom-Json -DateKind String -Depth 64
$facts = @($request.scripts | ForEach-Object { Get-ScriptFacts $_ })
$runs = @($request.runs | ForEach-Object {
    Invoke-WithStandIns $request.scripts[$_.script] $_.machine $_.culture $facts[$_.script]
})
[ordered]@{ scripts = $facts; runs = $runs } | ConvertTo-Json -Depth 64 -Compress |
    Set-Content -LiteralPath $AnswerPath -Encoding utf8NoBOM
